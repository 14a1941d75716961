// Starts the window program: the main window, run modally until it closes.

#include <QApplication>

#include "ui/CommandLine.h"
#include "ui/TarvikDlg.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Qt has taken its own options out of argv; the rest is the command line.
    CTarvikDlg dialog(CommandLineText(argc, argv));
    dialog.DoModal();
    return 0;
}
