#pragma once
// The About box: the program's icon, name and version, and OK.

#include "ui/dialog/Dialog.h"

inline constexpr int IDD_ABOUTBOX = 100;

class CAboutDlg final : public CDialog {
public:
    explicit CAboutDlg(QWidget* parent) : CDialog(IDD_ABOUTBOX, parent) {}
};
