#pragma once

#include <QLabel>

/// A centred grey text that stands in for an empty list ("No regions yet. Click Add to create one.").
class EmptyStateLabel : public QLabel
{
    Q_OBJECT
public:
    explicit EmptyStateLabel(const QString& text = QString(), QWidget* parent = nullptr);
};
