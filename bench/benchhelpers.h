#pragma once

// Helpers shared by the benchmark programs.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPainter>
#include <QWidget>

#include <malloc.h>
#include <unistd.h>

// The process's resident memory in megabytes, from /proc; 0 when unknown.
inline double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The bytes the heap hands out at the moment (glibc's count): the memory
// that objects made since an earlier call hold is the difference.
inline double heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The peer of menus that paint many labels: a bare widget that paints
// side x side plain texts ("Button 1", "Button 2", ...), each centred in its
// cell of a grid over the whole widget.
class PlainTextGrid : public QWidget
{
public:
    explicit PlainTextGrid(int side)
        : side(side)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double w = double(width()) / side;
        const double h = double(height()) / side;
        for (int i = 0; i < side * side; ++i)
            painter.drawText(QRectF((i % side) * w, (i / side) * h, w, h), Qt::AlignCenter,
                             QStringLiteral("Button %1").arg(i + 1));
    }

private:
    int side;
};
