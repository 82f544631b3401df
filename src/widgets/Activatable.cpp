// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Activatable.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace quarvel {
namespace {

// The object name by which ActivatorOf picks out a widget's Activator among its children.
const char kActivatorName[] = "quarvelActivator";

// Draws the focus frame over the widget while it has the focus; mouse clicks pass through.
class FocusFrame final : public QWidget
{
public:
    // As a child of the widget, the frame is drawn over it and is deleted with it.
    explicit FocusFrame(QWidget& owner) : QWidget(&owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The frame stays hidden until the widget's first FocusIn.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        // Dark and light, so that the frame shows on any picture.
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // The rectangle is shrunk by one so that the right and bottom lines fall inside the
        // widget. For a 100×20 widget it spans 0..99 by 0..19.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Holds the widget's command and answers its keys.
class Activator final : public QObject
{
public:
    // The Activator is parented to the widget, so it dies with it. The frame is created on the
    // widget, not on the Activator.
    Activator(QWidget& widget, QAccessible::Role role, std::function<void()> activate)
        : QObject(&widget), m_role(role), m_activate(std::move(activate)),
          m_frame(new FocusFrame(widget))
    {
        setObjectName(QLatin1String(kActivatorName));
        widget.installEventFilter(this);
    }

    QAccessible::Role Role() const { return m_role; }
    void Run() const
    {
        if (m_activate)
            m_activate();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Other keys fall through and reach the widget unchanged.
            if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
                break;
            Run();
            // The key is consumed so that the widget does not handle it a second time.
            return true;
        }
        case QEvent::FocusIn:
            // The geometry is taken at each FocusIn, so a widget resized since last time gets a
            // matching frame. The raise keeps the frame above children added later.
            m_frame->setGeometry(widget->rect());
            m_frame->raise();
            m_frame->show();
            break;
        case QEvent::FocusOut:
        // On Hide as well, so that a widget shown again without focus does not show a stale frame.
        case QEvent::Hide:
            m_frame->hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QAccessible::Role m_role;
    std::function<void()> m_activate;
    // The widget owns the frame and may delete it first, so a guarded pointer is kept.
    QPointer<FocusFrame> m_frame;
};

Activator* ActivatorOf(QObject* object)
{
    // Only direct children are searched, so an Activator belonging to a child widget is not taken
    // for this one.
    return object == nullptr ? nullptr
                             : object->findChild<Activator*>(QLatin1String(kActivatorName),
                                                             Qt::FindDirectChildrenOnly);
}

// What assistive tools see of such a widget: its role, its name and a press action.
class ActivatableAccessible final : public QAccessibleWidget
{
public:
    ActivatableAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role)
    {
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action != pressAction())
            return QAccessibleWidget::doAction(action);
        // The Activator is looked up at each call, so after MakeActivatable replaces it the new
        // command runs.
        if (Activator* activator = ActivatorOf(widget()))
            activator->Run();
    }
};

QAccessibleInterface* ActivatableFactory(const QString&, QObject* object)
{
    // Qt asks the factory about every object. Returning null for objects that are not widgets, or
    // that have no Activator, lets them get their usual interface.
    if (!object->isWidgetType())
        return nullptr;
    Activator* activator = ActivatorOf(object);
    if (activator == nullptr)
        return nullptr;
    return new ActivatableAccessible(static_cast<QWidget*>(object), activator->Role());
}

} // namespace

void MakeActivatable(QWidget& widget, QAccessible::Role role, const QString& name,
                     std::function<void()> activate)
{
    // A function-local static, so the factory is installed once however many widgets are made
    // activatable.
    static const bool installed = [] {
        QAccessible::installFactory(ActivatableFactory);
        return true;
    }();
    (void)installed;
    // At most one Activator per widget, so the findChild in ActivatorOf always finds the current
    // one.
    if (Activator* old = ActivatorOf(&widget))
        delete old;
    new Activator(widget, role, std::move(activate));
    // StrongFocus, so that both Tab and a click give the focus that the key handling and the frame
    // depend on.
    widget.setFocusPolicy(Qt::StrongFocus);
    widget.setAccessibleName(name);
    // An interface made for the plain label before (when its text was set) would stay in use.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
        made != nullptr && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace quarvel
