#pragma once

#include <QFrame>

class QVBoxLayout;

/// A card of the settings screen: a rounded surface with a soft shadow whose rows are stacked one
/// under the other, separated by thin dividers.
class SettingsCard : public QFrame
{
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);

    /// Appends `row` (reparented to the card), with a divider above it unless it is the first.
    void addRow(QWidget* row);
    /// The inner layout, for content that is not a list of rows.
    QVBoxLayout* column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column = nullptr;
};
