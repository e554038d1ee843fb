/*
 * Shows one message at a time in a bar floating over the host's bottom edge. Each message passes
 * through showMessage(), which clears what the last one left behind (action, context connection,
 * timer) before it places and raises the bar; the overload with an action calls it first and then
 * adds its button and a longer time. The close button, the action button, the timer and the end of
 * the context all lead to dismiss(). Event filters on the host and its window keep place and
 * stacking right.
 */
#include "widgets/message_bar.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {
constexpr int maxWidth = 640;
constexpr int margin = 16;
} // namespace

MessageBar::MessageBar(QWidget* host)
    : QWidget(host->window())
    , m_host(host)
{
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(8);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("messageText"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setMinimumHeight(32);
    layout->addWidget(m_label, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("messageAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    // Clicked, the bar's buttons leave the focus where it was: the bar goes away with the click, and
    // the focus would otherwise jump to the next widget in the chain (the screen's Back button). The
    // keyboard still reaches them with Tab.
    m_action->setFocusPolicy(Qt::TabFocus);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // The action is taken out first because dismiss() clears m_onAction. It runs last, so a
        // message it shows is not hidden again by that dismiss().
        std::function<void()> action = std::exchange(m_onAction, {});
        dismiss();
        if (action)
            action();
    });
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("messageClose"));
    m_close->setProperty("kfRole", QStringLiteral("icon"));
    m_close->setToolTip(tr("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::TabFocus);
    connect(m_close, &QToolButton::clicked, this, &MessageBar::dismiss);
    layout->addWidget(m_close, 0, Qt::AlignTop);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MessageBar::dismiss);

    // The host's resizes move the bar, and children added to the window make it rise again. When
    // the host is the window itself, one filter serves both.
    host->installEventFilter(this);
    if (parentWidget() != host)
        parentWidget()->installEventFilter(this);
    hide();
}

QColor MessageBar::colorFor(Kind kind)
{
    const ThemeColors& c = Theme::current();
    switch (kind) {
    case Kind::Success:
        return c.successBar;
    case Kind::Error:
        return c.errorBar;
    case Kind::Info:
        break;
    }
    return c.infoBar;
}

void MessageBar::showSuccess(
    const QString& text, const QString& actionLabel, QObject* context, std::function<void()> action)
{
    // This must come first: it drops the previous action and hides the button, which would undo
    // the lines below.
    showMessage(Kind::Success, text);
    m_onAction = std::move(action);
    m_action->setText(actionLabel);
    m_action->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                           "font-weight: bold; padding: 4px 8px; }")
                                .arg(Theme::css(Theme::current().onSuccess)));
    m_action->show();
    // Restarting replaces the timeoutMs just set by showMessage(), so 10 seconds count instead of
    // 4.
    m_timer->start(actionTimeoutMs);
    if (context)
        m_actionContextGone = connect(context, &QObject::destroyed, this, &MessageBar::dismiss);
    // Placed a second time, since the button takes width from the text, which may then wrap to
    // more lines.
    place();
}

void MessageBar::showMessage(Kind kind, const QString& text)
{
    m_onAction = {};
    // Otherwise the end of an earlier message's context would dismiss this one.
    disconnect(m_actionContextGone);
    m_action->hide();
    m_kind = kind;
    m_label->setText(text);
    const ThemeColors& c = Theme::current();
    const QColor fg = kind == Kind::Info ? c.onInfoBar : kind == Kind::Error ? c.onError : c.onSuccess;
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(fg)));
    m_close->setIcon(MaterialIcon::icon(QStringLiteral("close"), fg, 18));
    // An error starts no timer, so one left running by an earlier message would close it.
    m_timer->stop();
    if (kind != Kind::Error)
        m_timer->start(timeoutMs);
    place();
    show();
    raise();
}

void MessageBar::dismiss()
{
    m_timer->stop();
    m_onAction = {};
    disconnect(m_actionContextGone);
    // Read before hide(), so that dismissing a bar already hidden emits no signal.
    const bool wasShowing = isShowing();
    hide();
    if (wasShowing)
        Q_EMIT dismissed();
}

bool MessageBar::goesByItself() const
{
    return m_timer->isActive();
}

void MessageBar::dismissError()
{
    if (isShowing() && m_kind == Kind::Error)
        dismiss();
}

QString MessageBar::text() const
{
    return m_label->text();
}

void MessageBar::place()
{
    // A host 1000 wide gives min(640, 968) = 640 and a left offset of 180; one 400 wide gives 368
    // and an offset of 16.
    const int width = qMin(maxWidth, m_host->width() - 2 * margin);
    const int height = qMax(48, layout()->heightForWidth(width));
    // The geometry is in the parent's coordinates, so a host inside the window needs its corner
    // mapped to them.
    const QPoint origin = m_host == parentWidget() ? QPoint() : m_host->mapTo(parentWidget(), QPoint());
    setGeometry(
        origin.x() + (m_host->width() - width) / 2, origin.y() + m_host->height() - height - margin, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden bar can skip this, as showMessage() places it before showing it.
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    // Whatever opens over the window later (a dialog and its scrim) stays under the bar.
    if ((watched == m_host || watched == parentWidget()) && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withAlpha(Theme::current().shadow, 0.16));
    // The shadow starts one pixel lower and the bar ends one pixel higher: at height 48 they span
    // 1 to 48 and 0 to 47, which leaves a thin shadow edge below. The bar has to be drawn second
    // to cover the rest.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, 0), 6, 6);
    p.setBrush(colorFor(m_kind));
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -1), 6, 6);
}
