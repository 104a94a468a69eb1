/*
 * Returns the window's captions, in English for language 1 and in Chinese for every other value;
 * the strings must follow the member order of UiTexts.
 */
#include "ui_texts.h"

namespace sideview {

UiTexts uiTexts(int language) {
    if (language == 1) {
        return {QStringLiteral("Image contrast"), QStringLiteral("2 Images"),
                QStringLiteral("4 Images"),       QStringLiteral("Moving together"),
                QStringLiteral("Open Image"),     QStringLiteral("Open Camera")};
    }
    return {QStringLiteral("图像对比"), QStringLiteral("2图"),      QStringLiteral("4图"),
            QStringLiteral("联动"),     QStringLiteral("打开图片"), QStringLiteral("高拍仪")};
}

}  // namespace sideview
