#include "ui/dialog/JobWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void WaitForJobWithEvents(CWorker& worker, QObject* window)
{
    if (worker.IsRunning()) {
        QEventLoop loop;
        QTimer poll;
        // The thread ends by itself; a few milliseconds late is well within a frame.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&worker, &loop] {
            if (!worker.IsRunning())
                loop.quit();
        });
        poll.start(5);
        loop.exec();
    }
    worker.WaitForEnd();
    // The final report was posted before the thread ended.
    QCoreApplication::sendPostedEvents(window);
}
