#include "platform/SingleInstance.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    quarvel::SingleInstance instance(quarvel::SingleInstance::DefaultFolder(),
                                     QStringLiteral("Halcymoor"));
    if (!instance.TryAcquire())
        return 255;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Кварвел"));
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
