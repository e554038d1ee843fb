/*
 * Sets the label up once, in its constructor: centred, wrapped and plain text, so markup in the
 * text shows as typed.
 */
#include "widgets/empty_state_label.h"

#include "theme/theme.h"

EmptyStateLabel::EmptyStateLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setObjectName(QStringLiteral("emptyState"));
    setProperty("kfRole", QStringLiteral("secondary"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(FontSize::bodyLarge));
    setContentsMargins(32, 32, 32, 32);
}
