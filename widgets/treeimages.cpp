/*
 * Paints the tree pictures in code and hands them out by number. The first lookup builds the whole
 * array through MakeImages, which draws the plain pictures, derives the locked ones from them and
 * lets AddPsiImages fill further slots; later lookups read the same array. A slot that nobody
 * draws stays a null pixmap, and HasImage uses that to tell unused numbers. Small shape helpers
 * are shared so that related pictures differ only in colour or an added mark.
 */
#include "widgets/treeimages.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <utility>
#include <functional>

namespace TreeImages {

namespace {

constexpr int Size = 16;

// Gives each picture a fresh canvas and painter, so pen, brush and font settings cannot leak from
// one picture into the next.
QPixmap Draw(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(Size, Size);
    // A new pixmap has undefined content, so it must be filled before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // With antialiasing on, a 1-pixel line centred on a half coordinate such as 1.5 covers whole
    // pixels and stays sharp; this is why so many shapes use .5 positions.
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter has to let go of the pixmap before it is returned.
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
    // x takes 4, 7 and 10, giving three white slots that start at 4.5, 7.5 and 10.5.
    for (int x = 4; x <= 10; x += 3)
        p.drawRect(QRectF(x + 0.5, 6.5, 1.5, 3));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 15));
}

void Screen(QPainter &p, const QColor &colour)
{
    p.setPen(colour.darker(170));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 10), 1.5, 1.5);
    // The pen stays off after this helper, so a caller that adds lines must set its own, as the
    // H264 picture does.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(6, 5), QPointF(11, 7.5), QPointF(6, 10)}));
}

// Two heads, a stem on the right side of each, and a slanted beam that joins the stem tops.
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
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 180 *
    // 16 is the upper half of the circle: the shackle above the body.
    p.drawArc(QRectF(9.5, 6.5, 5, 5), 0, 180 * 16);
    p.setBrush(QColor(240, 190, 30));
    p.drawRect(QRectF(8.5, 9.5, 7, 6));
}

// Paints on a new canvas and leaves the plain picture unchanged. The source must already be drawn;
// from a null pixmap only the lock would appear.
QPixmap Scrambled(const QPixmap &plain)
{
    return Draw([&](QPainter &p) {
        p.drawPixmap(0, 0, plain);
        Lock(p);
    });
}

// A rounded square of one colour with a letter: table, section and entry kinds.
QPixmap Badge(const QColor &colour, const QString &letter)
{
    return Draw([&](QPainter &p) {
        p.setPen(colour.darker(160));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
        QFont font = p.font();
        // Set in pixels, not points, so the letter fits the 16-pixel square at any screen
        // resolution.
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, Size, Size), Qt::AlignCenter, letter);
    });
}

// A label tag of one colour: descriptors.
QPixmap Tag(const QColor &colour)
{
    return Draw([&](QPainter &p) {
        p.setPen(colour.darker(160));
        p.setBrush(colour);
        p.drawPolygon(QPolygonF({QPointF(1.5, 4.5), QPointF(10.5, 4.5), QPointF(14.5, 8), QPointF(10.5, 11.5),
                                 QPointF(1.5, 11.5)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9.5, 7, 2, 2));
    });
}

// Case matters in the letters: "P" and "p", like "N" and "n", mark different kinds, each with its
// own colour as well. PsiTable needs no picture here because it shares its number with Group.
void AddPsiImages(std::array<QPixmap, Count> &images)
{
    images[PsiCATSection] = Badge(QColor(200, 120, 0), QStringLiteral("C"));
    images[PsiNITSection] = Badge(QColor(0, 130, 90), QStringLiteral("N"));
    images[PsiValueLine] = Draw([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 90));
        p.drawEllipse(QRectF(5, 6, 4, 4));
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.drawLine(QPointF(9, 8), QPointF(14, 8));
    });
    images[PsiEntry] = Badge(QColor(60, 120, 200), QStringLiteral("E"));
    images[PsiCADescriptor] = Draw([](QPainter &p) { Lock(p); });
    images[PsiPort] = Draw([](QPainter &p) { Connector(p, QColor(0, 110, 160)); });
    images[PsiPATProgram] = Badge(QColor(120, 120, 120), QStringLiteral("p"));
    images[PsiPATSection] = Badge(QColor(90, 90, 160), QStringLiteral("A"));
    images[PsiPMTProgram] = Badge(QColor(150, 60, 150), QStringLiteral("P"));
    images[PsiSDTSection] = Badge(QColor(180, 50, 50), QStringLiteral("S"));
    images[PsiBATSection] = Badge(QColor(110, 80, 40), QStringLiteral("B"));
    images[PsiPATNetwork] = Badge(QColor(120, 160, 120), QStringLiteral("n"));
    images[PsiVideoStream] = Draw([](QPainter &p) { Screen(p, QColor(90, 130, 230)); });
    images[PsiAudioStream] = Draw([](QPainter &p) { Note(p, QColor(220, 170, 40)); });
    images[PsiOtherStream] = Draw([](QPainter &p) {
        p.setPen(QPen(QColor(0, 120, 130), 2));
        p.drawLine(QPointF(2, 5), QPointF(14, 5));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        p.drawLine(QPointF(2, 11), QPointF(14, 11));
    });
    // Descriptor kinds by tag: each number its own colour.
    const std::pair<int, QColor> tags[] = {
        {12, QColor(0, 150, 120)},  {21, QColor(200, 60, 60)},  {22, QColor(120, 60, 180)},
        {25, QColor(60, 60, 200)},  {26, QColor(0, 160, 200)},  {27, QColor(200, 120, 160)},
        {28, QColor(60, 140, 60)},  {30, QColor(180, 140, 0)},  {31, QColor(40, 90, 200)},
        {34, QColor(100, 100, 100)}, {36, QColor(150, 90, 40)}, {PsiDescriptor, QColor(130, 130, 160)},
        {51, QColor(0, 110, 90)},   {53, QColor(150, 40, 100)},
    };
    // The array access is unchecked, so a number added to the table must lie below Count. It must
    // also not be one already drawn elsewhere, since the tag would replace that picture.
    for (const auto &[index, colour] : tags)
        images[std::size_t(index)] = Tag(colour);
}

std::array<QPixmap, Count> MakeImages()
{
    // Value initialisation leaves every slot null until a picture is assigned.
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
        // With a 2-pixel pen the point becomes the dot of the exclamation mark.
        p.drawPoint(QPointF(8, 10.5));
    });
    // PlainProgram has the same number, 4, so this one picture serves both.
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
        // Screen leaves no pen set; the bar added here is what sets this picture apart in shape
        // from the Video one.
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
    // These four read slots filled above, so they must stay below the plain pictures.
    // ScrambledPlain becomes the green device box with a lock.
    images[ScrambledVideo] = Scrambled(images[Video]);
    images[ScrambledH264] = Scrambled(images[H264]);
    images[ScrambledAudio] = Scrambled(images[Audio]);
    images[ScrambledPlain] = Scrambled(images[PlainProgram]);
    AddPsiImages(images);
    return images;
}

// The static inside the function delays drawing until the first request. QPixmap needs a running
// QGuiApplication, which an array at namespace scope would be built too early for.
const std::array<QPixmap, Count> &Images()
{
    static const std::array<QPixmap, Count> images = MakeImages();
    return images;
}

}  // namespace

// The range test comes first and guards the array access. Number 60 fails it, while 10 is within
// range but has no picture and fails the null test.
bool HasImage(int index) { return index >= 0 && index < Count && !Images()[std::size_t(index)].isNull(); }

// The copy is cheap because QPixmap shares its pixel data until one side is changed.
QPixmap Pixmap(int index) { return HasImage(index) ? Images()[std::size_t(index)] : QPixmap(); }

QIcon Icon(int index) { return HasImage(index) ? QIcon(Images()[std::size_t(index)]) : QIcon(); }

}  // namespace TreeImages
