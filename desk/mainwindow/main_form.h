// The main window: camera list and the live picture's widget.
#pragma once

#include <QMainWindow>

class QComboBox;
class QWidget;

class MainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

private:
    QComboBox* comboBoxDev_;
    QWidget* preview_;
};
