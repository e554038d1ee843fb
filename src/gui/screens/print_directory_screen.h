#pragma once

#include "screens/screen.h"

#include "services/directory/pdf_format.h"

#include <QCoroTask>
#include <QHash>

class Notice;
class PrintFormatRow;
class PublishOptionsPanel;
class QLabel;
class QVBoxLayout;

/// The screen that publishes the directory: the whole-organisation and regionwise directory as PDF
/// (handed to the share facility) and as a self-contained HTML page (saved where the person chooses).
/// One generation at a time, under the busy overlay; the outcome appears in the message bar.
class PrintDirectoryScreen : public Screen
{
    Q_OBJECT
public:
    enum class Output { WholePdf, RegionwisePdf, WholeHtml, RegionwiseHtml, SupplementPdf };

    explicit PrintDirectoryScreen(ScreenContext& context);

    /// Runs one generation with the current database and organisation name, unless one is running.
    QCoro::Task<void> generate(Output output);

    /// Asks for the message of the proof sheets, keeps it, then makes the sheets (unless a generation runs).
    QCoro::Task<void> makeProofSheets();
    /// Asks which birthdays to list, then makes the list (unless a generation runs).
    QCoro::Task<void> makeBirthdayList();

private:
    struct ButtonDef;

    void buildHeader(QWidget* page, QVBoxLayout* column);
    void buildSampleNote(QWidget* page, QVBoxLayout* column);
    void buildButtons(const QList<ButtonDef>& defs, QWidget* page, QVBoxLayout* column);
    void buildHtmlSection(QWidget* page, QVBoxLayout* column);
    void buildOfficeSection(QWidget* page, QVBoxLayout* column);
    QCoro::Task<void> rememberPublishOptions();
    void showSettings();
    void showMode();

    // The print format of each PDF output, chosen under its button and remembered per output.
    void buildPrintFormat(Output output, QWidget* page, QVBoxLayout* column);
    PdfPrintFormat printFormat(Output output) const;
    QCoro::Task<void> rememberPrintFormat(Output output);
    QHash<int, PrintFormatRow*> m_printFormats; ///< by Output

    QLabel* m_orgName = nullptr;
    QWidget* m_sampleNote = nullptr; ///< the Sample note with its gap
    PublishOptionsPanel* m_publishOptions = nullptr;
};
