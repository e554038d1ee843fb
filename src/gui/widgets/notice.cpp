/*
 * Shows an icon and a wrapped text on a ground painted in the colours of the tone. colorsOf() and
 * iconOf() turn the tone into colours and an icon; restyle() bakes them into the two labels, while
 * paintEvent() looks the colours up afresh. A theme change therefore has to run restyle(), and the
 * constructor calls it once for the first look.
 */
#include "widgets/notice.h"

#include "theme/theme.h"
#include "widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

struct ToneColors
{
    QColor background;
    QColor border;
    QColor text;
};

ToneColors colorsOf(Notice::Tone tone)
{
    const ThemeColors& c = Theme::current();
    switch (tone) {
    case Notice::Tone::Info:
        return {c.infoBackground, c.infoBorder, c.infoText};
    case Notice::Tone::Warning:
        return {c.warningBackground, c.warningBorder, c.warningText};
    case Notice::Tone::Sample:
        // Sample leaves the switch for the return below it, so that every path yields colours.
        break;
    }
    return {c.amberBackground, c.amberBorder, c.amberText};
}

QString iconOf(Notice::Tone tone)
{
    return tone == Notice::Tone::Sample ? QStringLiteral("science") : QStringLiteral("info");
}

} // namespace

Notice::Notice(Tone tone, const QString& text, Shape shape, QWidget* parent)
    : QFrame(parent)
    , m_tone(tone)
    , m_shape(shape)
{
    setObjectName(QStringLiteral("notice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    // Aligned to the top, so the icon stays beside the first line when the text wraps.
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setWordWrap(true);
    // Markup in the text is shown as typed; by default QLabel would guess the format.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(Theme::font(FontSize::small, tone == Tone::Warning ? QFont::Medium : QFont::Normal));
    layout->addWidget(m_text, 1);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Notice::restyle);
    restyle();
}

QString Notice::sampleModeText()
{
    return QStringLiteral("Sample Mode — changes you make here will not be saved.");
}

QString Notice::text() const
{
    return m_text->text();
}

void Notice::setText(const QString& text)
{
    m_text->setText(text);
}

void Notice::restyle()
{
    const ToneColors colors = colorsOf(m_tone);
    m_icon->setPixmap(MaterialIcon::pixmap(iconOf(m_tone), colors.text, 18));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(colors.text)));
    update();
}

void Notice::paintEvent(QPaintEvent*)
{
    const ToneColors colors = colorsOf(m_tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_shape == Shape::Box) {
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.background);
        // Inset by half a pixel, so that the 1 px outline fills whole pixels and is not cut at the
        // widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    } else {
        p.fillRect(rect(), colors.background);
        p.fillRect(QRect(0, height() - 1, width(), 1), Theme::withAlpha(colors.border, 0.6));
    }
}
