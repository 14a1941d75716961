/*
 * Shows the command line it is given in a single label; DoModal runs the dialog's own event loop
 * and returns once it closes.
 */
#pragma once
// Temporary main window until the window layer lands.

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/platform/CString.h"

class CTarvikDlg : public QDialog {
public:
    explicit CTarvikDlg(const CString& commandLine)
    {
        setWindowTitle(QStringLiteral("Tarvik"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString::fromStdU16String(commandLine.Str()), this));
    }
    int DoModal() { return exec(); }
};
