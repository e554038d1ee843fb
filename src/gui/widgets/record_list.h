#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QColor>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

/// One row of a record list.
struct RecordListItem
{
    QVariant key; ///< what the screen needs to find its record again (usually the id)
    QString title;
    QString subtitle; ///< may hold a second line after "\n"
    QString badge; ///< text in a circular badge at the start (e.g. a region code), when there is no avatar
    bool avatar = false; ///< show a circular avatar at the start
    std::optional<QString> photoBase64; ///< the avatar's stored photo; decoded only when the row is painted
    QString fallbackIcon = QStringLiteral("person");
};

/// A button at the end of every row (edit, delete, ...).
struct RecordListAction
{
    QString id;
    QString iconName;
    QColor color;
    QString toolTip;
};

/// The rows of a record list. Decoded avatars are cached per model and dropped when the rows change.
class RecordListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { KeyRole = Qt::UserRole + 1, SubtitleRole, BadgeRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<RecordListItem> items);
    const QList<RecordListItem>& items() const { return m_items; }
    const RecordListItem& item(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    /// Gives row `row` its stored photo later (a screen that loads photos only for the rows in view);
    /// the row's avatar is decoded again when next painted.
    void setPhoto(int row, std::optional<QString> photoBase64);

    /// The avatar of `row` as a circle of `size` pixels, decoded now if not cached (null without photo).
    QPixmap avatar(int row, int size, qreal devicePixelRatio) const;

private:
    QList<RecordListItem> m_items;
    mutable QCache<int, QPixmap> m_avatars{400};
};

/// A list of records with thin separators, a badge or avatar, title and subtitle, and action buttons
/// at the end of each row. Shows a centred grey text when it has no rows. Scrolls thousands of rows
/// smoothly: rows have one height and photos are decoded only when they come into view.
class RecordListView : public QListView
{
    Q_OBJECT
public:
    explicit RecordListView(QWidget* parent = nullptr);

    RecordListModel* recordModel() const { return m_model; }
    void setItems(QList<RecordListItem> items) { m_model->setItems(std::move(items)); }

    void setActions(QList<RecordListAction> actions);
    const QList<RecordListAction>& actions() const { return m_actions; }
    /// The text shown while the list has no rows.
    void setEmptyText(const QString& text);
    QString emptyText() const { return m_emptyText; }

    /// Where the button of `actionId` sits in `row` (viewport coordinates); tests click there.
    QRect actionRect(int row, const QString& actionId) const;

Q_SIGNALS:
    /// An action button was pressed (or Enter / Delete on the current row for "edit" / "delete").
    void actionTriggered(int row, const QString& actionId);
    /// A row itself was clicked.
    void rowClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class RecordListDelegate;
    int actionAt(const QModelIndex& index, const QPoint& pos) const;

    RecordListModel* m_model = nullptr;
    QList<RecordListAction> m_actions;
    QString m_emptyText;
    QPersistentModelIndex m_hoverIndex;
    int m_hoverAction = -1;
};
