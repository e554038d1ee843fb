/*
 * Lays out the whole dialog once, in the constructor, from an import result that is read there and
 * not kept. One flag, whether the error list is empty, picks the icon, its colour, the end of the
 * heading and whether there is an error section at all. The heading stays fixed at the top while
 * the summary and the errors go into a scroll area, whose height is measured after the last label
 * has been added.
 */
#include "screens/settings_result_dialog.h"

#include "services/workbook/import_result.h"
#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int cardWidth = 480;
constexpr int maxContentHeight = 360;

QLabel* plainLabel(const QString& text, const QFont& font, const QString& objectName, QWidget* parent)
{
    // Error texts quote the file's own content (codes, names): never let them be read as markup.
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SettingsResultDialog::SettingsResultDialog(QWidget* anchor, const QString& label, const ImportResult& result)
    : ModalDialog(anchor)
{
    setObjectName(QStringLiteral("importResultDialog"));
    setCardWidth(cardWidth);
    const bool clean = result.errors.isEmpty();

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(card());
    icon->setObjectName(QStringLiteral("resultIcon"));
    icon->setFixedSize(28, 28);
    icon->setPixmap(MaterialIcon::pixmap(clean ? QStringLiteral("check_circle") : QStringLiteral("warning"),
        clean ? Accent::green : Accent::orange, 28));
    icon->setProperty("kfIcon", clean ? QStringLiteral("check_circle") : QStringLiteral("warning"));
    header->addWidget(icon, 0, Qt::AlignVCenter);
    m_heading = plainLabel(label + (clean ? QStringLiteral(" Completed") : QStringLiteral(" Completed with Warnings")),
        Theme::font(20), QStringLiteral("resultHeading"), card());
    // Takes back the mouse selection that plainLabel() gives its labels, so the heading cannot be
    // marked like the texts below it.
    m_heading->setTextInteractionFlags(Qt::NoTextInteraction);
    header->addWidget(m_heading, 1, Qt::AlignVCenter);
    contentLayout()->addLayout(header);

    // The list can be long (twenty errors of a few lines each): it scrolls inside a bounded card.
    auto* scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("resultScroll"));
    // A Tab stop, so the keys can scroll a long list; named for screen readers.
    scroll->setAccessibleName(tr("Outcome"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(4);
    column->addWidget(
        plainLabel(summaryLine(result), Theme::font(FontSize::bodyMedium), QStringLiteral("resultSummary"), content));
    if (!clean) {
        column->addSpacing(8);
        column->addWidget(plainLabel(QStringLiteral("Errors:"), Theme::font(FontSize::bodyMedium, QFont::Bold),
            QStringLiteral("resultErrorsHeading"), content));
        // With 23 errors, 20 are listed and the line after them reads "... and 3 more"; with
        // exactly 20 the later test fails and that line is left out.
        const int listed = qMin(int(result.errors.size()), maxListedErrors);
        for (int i = 0; i < listed; ++i) {
            column->addWidget(plainLabel(QStringLiteral("• ") + result.errors.at(i), Theme::font(FontSize::small),
                QStringLiteral("resultError"), content));
        }
        if (result.errors.size() > maxListedErrors) {
            column->addWidget(plainLabel(QStringLiteral("... and %1 more").arg(result.errors.size() - maxListedErrors),
                Theme::font(FontSize::small), QStringLiteral("resultMore"), content));
        }
    }
    column->addStretch(1);
    // The scroll area takes ownership of the content here. Its layout is already in place, which
    // Qt asks for before this call.
    scroll->setWidget(content);
    // Tall enough for the whole content up to a limit; beyond it the content scrolls.
    const int innerWidth = cardWidth - 48 - 8;
    // The width to measure for is 480 - 48 - 8 = 424. The labels wrap, so their height depends on
    // that width. Content that needs 200 pixels gets a scroll area of 200, while content that
    // needs 900 stops at 360.
    const int wanted = column->hasHeightForWidth() ? column->heightForWidth(innerWidth) : content->sizeHint().height();
    scroll->setFixedHeight(qMin(wanted, maxContentHeight));
    contentLayout()->addWidget(scroll);

    auto* ok = addButton(QStringLiteral("OK"), ButtonRole::Confirm);
    setDefaultButton(ok);
}

QString SettingsResultDialog::heading() const
{
    return m_heading->text();
}

QString SettingsResultDialog::summaryLine(const ImportResult& result)
{
    return result.summaryLine();
}
