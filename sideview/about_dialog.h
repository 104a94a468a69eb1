/*
 * A dialog whose whole content is set up in its constructor.
 */
#pragma once

#include <QDialog>

namespace sideview {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace sideview
