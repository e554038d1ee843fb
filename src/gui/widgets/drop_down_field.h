#pragma once

#include "widgets/outlined_field.h"

#include <QVariant>

class QComboBox;

/// A labelled drop-down list in the same outlined style as TextField.
class DropDownField : public OutlinedField
{
    Q_OBJECT
public:
    explicit DropDownField(const QString& label, QWidget* parent = nullptr);

    void addItem(const QString& text, const QVariant& data = QVariant());
    void clearItems();
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QVariant currentData() const;
    QString currentText() const;
    /// Selects the entry whose data equals `data` (or nothing, index -1, when none does).
    void setCurrentData(const QVariant& data);
    QComboBox* comboBox() const { return m_combo; }

Q_SIGNALS:
    /// The person chose an entry (not emitted for changes made in code).
    void activated(int index);
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QComboBox* m_combo = nullptr;
    bool m_pressedInBox = false;
};
