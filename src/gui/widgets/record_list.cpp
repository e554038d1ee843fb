/*
 * Shows records as rows of fixed height with an avatar or badge, a title, subtitle lines and
 * action icons. RecordListModel holds the items and caches round avatars by row;
 * RecordListDelegate paints a row from its item and from the view's actions and hover state;
 * RecordListView turns clicks and keys into rowClicked() and actionTriggered(). The action icons
 * are no widgets: actionRectIn() computes their places for painting, hit testing and actionRect()
 * alike. A change of hover state, actions or empty text has to repaint the viewport.
 */
#include "widgets/record_list.h"

#include "theme/theme.h"
#include "utils/image_utils.h"
#include "widgets/avatar.h"
#include "widgets/material_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int rowHeight = 72;
constexpr int leadingSize = 44;
constexpr int sidePadding = 16;
constexpr int actionSize = 36;
constexpr int actionIcon = 20;

// The actions end 10 px before the right edge of the row, the last one outermost. In a row from x
// 0 to 399 with two actions, action 0 spans 318 to 353 and action 1 spans 354 to 389.
QRect actionRectIn(const QRect& row, int index, int count)
{
    const int right = row.right() - sidePadding + 6;
    const int left = right - (count - index) * actionSize + 1;
    return QRect(left, row.center().y() - actionSize / 2 + 1, actionSize, actionSize);
}
} // namespace

void RecordListModel::setItems(QList<RecordListItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    // The cache is keyed by row number, so without this the old pictures would appear beside the
    // new records.
    m_avatars.clear();
    endResetModel();
}

void RecordListModel::setPhoto(int row, std::optional<QString> photoBase64)
{
    if (row < 0 || row >= m_items.size())
        return;
    m_items[row].photoBase64 = std::move(photoBase64);
    // Must come before dataChanged(), or the repaint would find the old picture. Unlike a reset,
    // this keeps the view's current row.
    m_avatars.remove(row);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const RecordListItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title;
    case SubtitleRole:
    case Qt::AccessibleDescriptionRole:
        return item.subtitle;
    case KeyRole:
        return item.key;
    case BadgeRole:
        return item.badge;
    default:
        return {};
    }
}

// Needs a valid row. The cache key is the row alone, so callers must keep to one `size`, as the
// delegate does with leadingSize.
QPixmap RecordListModel::avatar(int row, int size, qreal dpr) const
{
    if (QPixmap* cached = m_avatars.object(row))
        return *cached;
    const RecordListItem& item = m_items.at(row);
    QPixmap circle;
    if (const auto bytes = ImageUtils::decode(item.photoBase64))
        circle = AvatarPainter::circle(*bytes, size, dpr);
    // A null pixmap is cached as well, so an item without a usable photo is not decoded again at
    // the next paint. The cache owns its copy and may drop it, hence the return of the local one.
    m_avatars.insert(row, new QPixmap(circle));
    return circle;
}

class RecordListDelegate : public QStyledItemDelegate
{
public:
    explicit RecordListDelegate(RecordListView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    // The same height for any number of subtitle lines, as setUniformItemSizes() in the view
    // demands.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, rowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ThemeColors& c = Theme::current();
        const QRect r = option.rect;
        const RecordListItem& item = m_view->m_model->item(index.row());
        // One painter serves all the rows of a paint, so pen, brush, font and hints are put back
        // at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (index == m_view->m_hoverIndex)
            p->fillRect(r, Theme::withAlpha(c.onSurface, 0.04));
        if (option.state & QStyle::State_HasFocus && m_view->hasFocus()) {
            // The row the keys act on: a tint, and a ring that stands out from the page as much as
            // any focus ring does.
            p->fillRect(r, Theme::withAlpha(c.primary, 0.08));
            p->setPen(QPen(c.focusRing, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -3), 6, 6);
        }

        int x = r.left() + sidePadding;
        const QRect lead(x, r.center().y() - leadingSize / 2 + 1, leadingSize, leadingSize);
        // An avatar wins over a badge; with neither, the text starts at the left padding.
        if (item.avatar) {
            const QPixmap circle = m_view->m_model->avatar(index.row(), leadingSize, p->device()->devicePixelRatioF());
            AvatarPainter::paint(*p, lead, circle, item.fallbackIcon);
            // right() is the last pixel inside, so + 17 leaves a gap of 16: in a row at x 0 the
            // picture spans 16 to 59 and the text starts at 76.
            x = lead.right() + 17;
        } else if (!item.badge.isEmpty()) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::withAlpha(c.primary, 0.14));
            p->drawEllipse(lead);
            QFont badgeFont = Theme::font(item.badge.size() > 3 ? 11 : 14, QFont::Bold);
            p->setFont(badgeFont);
            p->setPen(c.primary);
            p->drawText(lead.adjusted(2, 0, -2, 0), Qt::AlignCenter,
                QFontMetrics(badgeFont).elidedText(item.badge, Qt::ElideRight, lead.width() - 4));
            x = lead.right() + 17;
        }

        const int count = int(m_view->m_actions.size());
        const int textRight = count > 0 ? actionRectIn(r, 0, count).left() - 8 : r.right() - sidePadding;
        // In a row from x 0 to 399 with two actions, the text beside an avatar gets 310 - 76 = 234
        // px. A very narrow row gives 0 instead of a negative width.
        const int textWidth = qMax(0, textRight - x);
        const QFont titleFont = Theme::font(FontSize::bodyLarge, QFont::DemiBold);
        const QFont subFont = Theme::font(13);
        const QFontMetrics tfm(titleFont);
        const QFontMetrics sfm(subFont);
        const QStringList subLines = item.subtitle.isEmpty() ? QStringList() : item.subtitle.split(QLatin1Char('\n'));
        // Title and subtitle lines are centred as one block. With font heights of 20 and 16 px and
        // two subtitle lines it is 20 + 2 * 17 = 54 px high, and in a row on y 0 to 71 it starts
        // at 35 - 27 + 1 = 9.
        const int textHeight = tfm.height() + int(subLines.size()) * (sfm.height() + 1);
        int y = r.center().y() - textHeight / 2 + 1;
        p->setFont(titleFont);
        p->setPen(c.onSurface);
        p->drawText(QRect(x, y, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
            tfm.elidedText(item.title, Qt::ElideRight, textWidth));
        y += tfm.height() + 1;
        p->setFont(subFont);
        p->setPen(c.onSurfaceVariant);
        for (const QString& line : subLines) {
            p->drawText(QRect(x, y, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sfm.elidedText(line, Qt::ElideRight, textWidth));
            y += sfm.height() + 1;
        }

        for (int i = 0; i < count; ++i) {
            const RecordListAction& action = m_view->m_actions.at(i);
            const QRect a = actionRectIn(r, i, count);
            if (index == m_view->m_hoverIndex && i == m_view->m_hoverAction) {
                p->setPen(Qt::NoPen);
                p->setBrush(Theme::withAlpha(action.color, 0.12));
                p->drawEllipse(a);
            }
            const QRect icon(
                a.center().x() - actionIcon / 2 + 1, a.center().y() - actionIcon / 2 + 1, actionIcon, actionIcon);
            p->drawPixmap(icon,
                MaterialIcon::pixmap(action.iconName, action.color, actionIcon, p->device()->devicePixelRatioF()));
        }

        // The thin separator under every row but the last.
        if (index.row() < m_view->m_model->rowCount() - 1)
            p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c.outlineVariant);
        p->restore();
    }

private:
    RecordListView* m_view;
};

RecordListView::RecordListView(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("recordList"));
    m_model = new RecordListModel(this);
    setModel(m_model);
    setItemDelegate(new RecordListDelegate(this));
    setUniformItemSizes(true);
    // Rows cannot be selected; the current row, which the keys act on, still moves.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(24);
    // A switch between empty and filled must repaint the whole viewport, since paintEvent() shows
    // the empty text in place of rows.
    connect(m_model, &QAbstractItemModel::modelReset, viewport(), qOverload<>(&QWidget::update));
}

void RecordListView::setActions(QList<RecordListAction> actions)
{
    m_actions = std::move(actions);
    viewport()->update();
}

void RecordListView::setEmptyText(const QString& text)
{
    m_emptyText = text;
    viewport()->update();
}

// The result is in viewport coordinates; an unknown id gives a null rectangle.
QRect RecordListView::actionRect(int row, const QString& actionId) const
{
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions.at(i).id == actionId)
            return actionRectIn(visualRect(m_model->index(row)), i, int(m_actions.size()));
    }
    return {};
}

int RecordListView::actionAt(const QModelIndex& index, const QPoint& pos) const
{
    if (!index.isValid())
        return -1;
    const QRect r = visualRect(index);
    for (int i = 0; i < m_actions.size(); ++i) {
        if (actionRectIn(r, i, int(m_actions.size())).contains(pos))
            return i;
    }
    return -1;
}

void RecordListView::paintEvent(QPaintEvent* event)
{
    if (m_model->rowCount() == 0 && !m_emptyText.isEmpty()) {
        QPainter p(viewport());
        p.setFont(Theme::font(FontSize::bodyLarge));
        p.setPen(Theme::current().onSurfaceVariant);
        p.drawText(viewport()->rect().adjusted(32, 32, -32, -32), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        return;
    }
    QListView::paintEvent(event);
}

void RecordListView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int action = actionAt(index, event->position().toPoint());
    // Repaints when the row or action under the mouse changes, not on each move. It takes the
    // whole viewport, since the old row loses its tint as the new one gains it.
    if (index != m_hoverIndex || action != m_hoverAction) {
        m_hoverIndex = index;
        m_hoverAction = action;
        viewport()->setCursor(action >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (action >= 0) {
            // The keys that do the same on the current row.
            const QString id = m_actions.at(action).id;
            const QString key = id == QLatin1String("edit") ? tr(" (Enter)")
                : id == QLatin1String("delete")             ? tr(" (Delete)")
                                                            : QString();
            // A tooltip "Edit" of the action with the id "edit" becomes "Edit (Enter)";
            // keyPressEvent() must handle the same ids.
            setToolTip(m_actions.at(action).toolTip + key);
        } else {
            setToolTip(QString());
        }
        viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void RecordListView::leaveEvent(QEvent* event)
{
    // Without this the last row would stay tinted after the mouse has left.
    m_hoverIndex = QModelIndex();
    m_hoverAction = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void RecordListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    // An action takes precedence over its row, so one release emits just one of the two signals.
    // Nothing reads `index` after the signal, so a receiver may call setItems().
    const int action = actionAt(index, event->position().toPoint());
    if (action >= 0)
        Q_EMIT actionTriggered(index.row(), m_actions.at(action).id);
    else
        Q_EMIT rowClicked(index.row());
}

void RecordListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid()) {
        // A key counts only if an action with its id is set; otherwise it goes on to QListView, as
        // every key does without a current row.
        const auto has = [this](const QString& id) {
            return std::any_of(
                m_actions.begin(), m_actions.end(), [&](const RecordListAction& a) { return a.id == id; });
        };
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && has(QStringLiteral("edit"))) {
            Q_EMIT actionTriggered(index.row(), QStringLiteral("edit"));
            return;
        }
        if (event->key() == Qt::Key_Delete && has(QStringLiteral("delete"))) {
            Q_EMIT actionTriggered(index.row(), QStringLiteral("delete"));
            return;
        }
    }
    QListView::keyPressEvent(event);
}
