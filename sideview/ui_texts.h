#pragma once

#include <QString>

namespace sideview {

// The texts language 1 replaces; everything else keeps its Chinese text in either language.
struct UiTexts {
    QString caption;
    QString twoImages;
    QString fourImages;
    QString linked;
    QString openImage;
    QString openCamera;
};

UiTexts uiTexts(int language);

namespace text {
inline const QString kAboutMenuEntry = QStringLiteral("关于 Sideview(&A)...");
inline const QString kAboutCaption = QStringLiteral("关于 Sideview");
inline const QString kAboutVersion = QStringLiteral("Sideview，1.0 版");
inline const QString kAboutDetail = QStringLiteral("两图或四图并排对比，联动平移与缩放");
inline const QString kOk = QStringLiteral("确定");
// The visible name of the file filter, then the patterns the file dialog applies.
inline const QString kImageFilter =
    QStringLiteral("图像文件(*.bmp;*.jpg;*.png) (*.bmp *.jpg *.png)");
}  // namespace text

}  // namespace sideview
