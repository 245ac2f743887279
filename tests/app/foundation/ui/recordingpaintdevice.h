/*
 * Lets a test paint with an ordinary QPainter and read afterwards what was asked for. QPainter
 * reports state changes to the engine, which keeps the latest pen and brush; every draw callback
 * that records copies them into a new entry of the device's public list, in painting order. The
 * list is not emptied when painting begins, so a device used twice keeps the earlier calls as
 * well.
 */
#pragma once

#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QBrush>
#include <QRectF>
#include <QString>
#include <QVector>

// A paint device that draws nothing and records each drawing call together
// with the pen and brush the painter had at that moment.
class RecordingPaintDevice : public QPaintDevice
{
public:
    enum class Kind { Path, Line, Rect, Text, Polygon };
    // Which fields are filled depends on the kind: Line sets line; Path, Rect and Polygon set
    // rect; Text sets text and position. The others keep their default values.
    struct Call
    {
        Kind kind;
        QPen pen;
        QBrush brush;
        QLineF line;
        QRectF rect;
        QString text;
        QPointF position;
    };

    explicit RecordingPaintDevice(QSize size = QSize(400, 300)) : m_engine(this), m_size(size) {}
    ~RecordingPaintDevice() override = default;

    // Qt declares this const but needs an engine it can change, hence the cast.
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    QVector<Call> calls;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // A fixed resolution makes point sizes independent of the screen: 12 points are 12 * 96 /
        // 72 = 16 pixels.
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // The ratio 1 in Qt's fixed-point form, in which one is the scale factor itself.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmNumColors: return INT_MAX;
        default: return 100;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features keeps QPainter from emulating them with other drawing calls.
        explicit Engine(RecordingPaintDevice *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // Only the parts flagged as dirty are taken over; the others keep the value reported
        // earlier.
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                m_pen = state.pen();
            if (state.state() & DirtyBrush)
                m_brush = state.brush();
        }
        Type type() const override { return User; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &path) override
        {
            // The shape itself is not kept, only its extent.
            record(Kind::Path).rect = path.boundingRect();
        }
        void drawLines(const QLineF *lines, int count) override
        {
            // One entry per line, even when they arrive in one batch.
            for (int i = 0; i < count; ++i)
                record(Kind::Line).line = lines[i];
        }
        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                record(Kind::Rect).rect = rects[i];
        }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
        {
            record(Kind::Polygon).rect = QPolygonF(QVector<QPointF>(points, points + count)).boundingRect();
        }
        void drawTextItem(const QPointF &position, const QTextItem &item) override
        {
            Call &call = record(Kind::Text);
            call.text = item.text();
            call.position = position;
        }

    private:
        // The reference points into the list, so fill it in before anything else is recorded: the
        // next append may move the entries.
        Call &record(Kind kind)
        {
            m_device->calls.append({kind, m_pen, m_brush, {}, {}, {}, {}});
            return m_device->calls.last();
        }
        RecordingPaintDevice *m_device;
        QPen m_pen;
        QBrush m_brush;
    };

    Engine m_engine;
    QSize m_size;
};
