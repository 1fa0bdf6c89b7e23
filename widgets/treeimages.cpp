#include "widgets/treeimages.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <functional>

namespace TreeImages {

namespace {

constexpr int Size = 16;

QPixmap Draw(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return pixmap;
}

void DeviceBox(QPainter &p, const QColor &colour)
{
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
}

void Connector(QPainter &p, const QColor &colour)
{
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawRect(QRectF(2.5, 4.5, 11, 7));
    p.setBrush(Qt::white);
    for (int x = 4; x <= 10; x += 3)
        p.drawRect(QRectF(x + 0.5, 6.5, 1.5, 3));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 15));
}

void Screen(QPainter &p, const QColor &colour)
{
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 10), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(11, 7.5), QPointF(6, 10)}));
}

void Note(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2.5, 9.5, 5, 4));
    p.drawEllipse(QRectF(8.5, 8.5, 5, 4));
    p.drawLine(QPointF(7.5, 11.5), QPointF(7.5, 2.5));
    p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 1.5));
    p.drawLine(QPointF(7.5, 2.5), QPointF(13.5, 1.5));
}

void Lock(QPainter &p)
{
    p.setPen(QPen(QColor(90, 60, 0), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9.5, 6.5, 5, 5), 0, 180 * 16);
    p.setBrush(QColor(240, 190, 30));
    p.drawRect(QRectF(8.5, 9.5, 7, 6));
}

QPixmap Scrambled(const QPixmap &plain)
{
    return Draw([&](QPainter &p) {
        p.drawPixmap(0, 0, plain);
        Lock(p);
    });
}

std::array<QPixmap, Count> MakeImages()
{
    std::array<QPixmap, Count> images{};
    images[Group] = Draw([](QPainter &p) {
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
    });
    images[Root] = Draw([](QPainter &p) {
        p.setPen(QColor(20, 60, 140));
        p.setBrush(QColor(80, 140, 230));
        p.drawRect(QRectF(1.5, 1.5, 13, 9));
        p.drawRect(QRectF(5.5, 11.5, 5, 3));
    });
    images[Stopped] = Draw([](QPainter &p) {
        p.setPen(QColor(120, 0, 0));
        p.setBrush(QColor(220, 30, 30));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
    images[DeviceAlarm] = Draw([](QPainter &p) {
        DeviceBox(p, QColor(250, 220, 0));
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(QPointF(8, 5), QPointF(8, 8.5));
        p.drawPoint(QPointF(8, 10.5));
    });
    images[DeviceNormal] = Draw([](QPainter &p) {
        DeviceBox(p, QColor(50, 200, 50));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(10, 6, 3, 3));
    });
    images[ParentNode] = Draw([](QPainter &p) {
        p.setPen(QColor(90, 40, 130));
        p.setBrush(QColor(170, 120, 220));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
    images[Video] = Draw([](QPainter &p) { Screen(p, QColor(40, 90, 220)); });
    images[H264] = Draw([](QPainter &p) {
        Screen(p, QColor(130, 40, 170));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(3.5, 4.5), QPointF(3.5, 10.5));
    });
    images[Audio] = Draw([](QPainter &p) { Note(p, QColor(200, 150, 0)); });
    images[Port] = Draw([](QPainter &p) { Connector(p, QColor(0, 140, 60)); });
    images[AlarmedPort] = Draw([](QPainter &p) { Connector(p, QColor(220, 30, 30)); });
    images[TextLine] = Draw([](QPainter &p) {
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(255, 255, 210));
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 5.5));
        p.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
        p.drawLine(QPointF(5.5, 11.5), QPointF(10.5, 11.5));
    });
    images[PidLine] = Draw([](QPainter &p) {
        p.setPen(QColor(0, 100, 110));
        p.setBrush(QColor(0, 190, 200));
        p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(13, 8), QPointF(8, 13), QPointF(3, 8)}));
    });
    images[OutputEmm] = Draw([](QPainter &p) {
        p.setPen(QPen(QColor(100, 0, 120), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 5, 6, 6));
        p.drawLine(QPointF(8, 8), QPointF(14, 8));
        p.drawLine(QPointF(12, 8), QPointF(12, 11));
    });
    images[ScrambledVideo] = Scrambled(images[Video]);
    images[ScrambledH264] = Scrambled(images[H264]);
    images[ScrambledAudio] = Scrambled(images[Audio]);
    images[ScrambledPlain] = Scrambled(images[PlainProgram]);
    return images;
}

const std::array<QPixmap, Count> &Images()
{
    static const std::array<QPixmap, Count> images = MakeImages();
    return images;
}

}  // namespace

bool HasImage(int index) { return index >= 0 && index < Count && !Images()[std::size_t(index)].isNull(); }

QPixmap Pixmap(int index) { return HasImage(index) ? Images()[std::size_t(index)] : QPixmap(); }

QIcon Icon(int index) { return HasImage(index) ? QIcon(Images()[std::size_t(index)]) : QIcon(); }

}  // namespace TreeImages
