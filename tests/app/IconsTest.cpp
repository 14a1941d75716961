/*
 * Renders the program's icons from its resources at three sizes and counts the visible pixels, so
 * that an icon that is found but cannot be drawn fails.
 */
#include <QIcon>
#include <QImage>
#include <QTest>

class IconsTest : public QObject {
    Q_OBJECT

private slots:
    void everyIconIsDrawnAtEverySize_data()
    {
        QTest::addColumn<int>("id");
        for (int id : {131, 133, 134, 135, 136, 137, 138, 139, 140, 142, 143})
            QTest::addRow("%d", id) << id;
    }

    void everyIconIsDrawnAtEverySize()
    {
        QFETCH(int, id);
        const QIcon icon(QStringLiteral(":/icons/%1.svg").arg(id));
        for (int size : {16, 32, 48}) {
            // Drawn, not merely found: without the SVG plugin the picture is empty.
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            int drawn = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0;
            // More than a tenth of the area must be at least partly opaque: at size 16 that is 256
            // / 10 = 25, so 26 pixels pass.
            QVERIFY2(drawn > size * size / 10, qPrintable(QStringLiteral("size %1: %2 pixels").arg(size).arg(drawn)));
        }
    }
};

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
