// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the start-up benchmark: the least a Qt program of the same kind does. One
// small frameless window at the bottom right, repainted by one 1000 ms timer with the time of
// day, like the desktop clock, and nothing else. With --size-to-text the window takes the size of
// its text before it is shown, as a window sized to its drawn face must: the fonts are then
// loaded before the window appears instead of after.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {

class BareClock final : public QWidget
{
public:
    explicit BareClock(bool sizeToText)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setWindowTitle(QStringLiteral("BareClock"));
        if (sizeToText) {
            const QFontMetrics metrics(font());
            resize(metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 8, metrics.height() + 8);
        } else {
            resize(120, 30);
        }
        const QRect screen = QApplication::primaryScreen()->geometry();
        move(screen.right() - width(), screen.bottom() - height());
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::darkGray);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter,
                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    }

private:
    QTimer m_timer;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BareClock clock(argc > 1 && qstrcmp(argv[1], "--size-to-text") == 0);
    clock.show();
    return QApplication::exec();
}
