// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportPrinter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "base/files.h"
#include "program/language.h"

namespace velmora {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Blocks that must share a page: a heading and the start of what follows it, the signature
// block whole. By the positions of their first and last blocks.
struct KeepTogether {
    int first = 0;
    int last = 0;
};
using Keeps = std::vector<KeepTogether>;

// Latin text in DejaVu, Chinese in WenQuanYi Micro Hei, the fonts the package depends on.
QFont ReportFont(double points, bool bold = false) {
    QFont font;
    font.setFamilies({"DejaVu Sans", "WenQuanYi Micro Hei"});
    font.setPointSizeF(points);
    font.setBold(bold);
    // No ligatures: a customer searching the PDF for "Differ" finds it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QTextCharFormat CharFormat(double points, bool bold = false) {
    QTextCharFormat f;
    f.setFont(ReportFont(points, bold));
    return f;
}

void InsertHeading(QTextCursor& cursor, const std::string& text, double points, double above) {
    QTextBlockFormat block;
    block.setTopMargin(above);
    block.setBottomMargin(4);
    cursor.insertBlock(block, CharFormat(points, true));
    cursor.insertText(Q(text));
}

void InsertParagraph(QTextCursor& cursor, const std::string& text) {
    QTextBlockFormat block;
    block.setTopMargin(2);
    block.setBottomMargin(2);
    cursor.insertBlock(block, CharFormat(9));
    cursor.insertText(Q(text));
}

// Moves the cursor past a table just filled, into a new block after it.
void LeaveTable(QTextCursor& cursor, QTextTable* table) {
    cursor = table->lastCursorPosition();
    cursor.movePosition(QTextCursor::NextBlock);
}

void InsertFields(QTextCursor& cursor, const ReportSection& section) {
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(1);
    format.setCellSpacing(0);
    format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 35),
                                      QTextLength(QTextLength::PercentageLength, 65)});
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* table = cursor.insertTable(static_cast<int>(section.fields.size()), 2, format);
    for (int r = 0; r < static_cast<int>(section.fields.size()); ++r) {
        const auto& [label, value] = section.fields[static_cast<std::size_t>(r)];
        table->cellAt(r, 0).firstCursorPosition().insertText(Q(label), CharFormat(9));
        table->cellAt(r, 1).firstCursorPosition().insertText(Q(value), CharFormat(9));
    }
    LeaveTable(cursor, table);
}

// The first block of a table's body (its first data row, with a group heading the row below
// it): what a heading above the table is kept with.
int FirstBodyBlock(QTextTable* table, const ReportTable& t) {
    int row = 1;
    while (row < table->rows() - 1 && t.rows[static_cast<std::size_t>(row - 1)].groupHeading)
        ++row;
    return table->cellAt(std::min(row, table->rows() - 1), 0).lastCursorPosition().position();
}

int InsertTable(QTextCursor& cursor, const ReportTable& t) {
    const int columns = static_cast<int>(t.headings.size());
    QTextTableFormat format;
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // The header row is repeated at the top of every page the table runs onto.
    format.setHeaderRowCount(1);
    QTextTable* table = cursor.insertTable(static_cast<int>(t.rows.size()) + 1, columns, format);
    QTextCharFormat heading = CharFormat(8.5, true);
    heading.setBackground(QColor(0xe8, 0xe8, 0xe8));
    for (int c = 0; c < columns; ++c) {
        table->cellAt(0, c).setFormat(heading);
        table->cellAt(0, c).firstCursorPosition().insertText(
            Q(t.headings[static_cast<std::size_t>(c)]), heading);
    }
    for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
        const ReportTableRow& row = t.rows[static_cast<std::size_t>(r)];
        if (row.groupHeading) {
            table->mergeCells(r + 1, 0, 1, columns);
            QTextCharFormat group = CharFormat(8.5, true);
            group.setBackground(QColor(0xf4, 0xf4, 0xf4));
            table->cellAt(r + 1, 0).setFormat(group);
            table->cellAt(r + 1, 0).firstCursorPosition().insertText(
                Q(row.cells.empty() ? "" : row.cells[0]), group);
            continue;
        }
        for (int c = 0; c < columns && c < static_cast<int>(row.cells.size()); ++c)
            table->cellAt(r + 1, c).firstCursorPosition().insertText(
                Q(row.cells[static_cast<std::size_t>(c)]), CharFormat(8.5));
    }
    const int body = FirstBodyBlock(table, t);
    LeaveTable(cursor, table);
    return body;
}

void InsertSignatures(QTextCursor& cursor, const ReportDocument& document, Keeps& keeps) {
    const int columns = static_cast<int>(document.signers.size());
    if (columns == 0) return;
    QTextBlockFormat space;
    space.setTopMargin(24);
    cursor.insertBlock(space);
    const int first = cursor.position();
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(6);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* table = cursor.insertTable(1, columns, format);
    for (int c = 0; c < columns; ++c) {
        QTextCursor cell = table->cellAt(0, c).firstCursorPosition();
        cell.insertText("\n\n\n______________________________", CharFormat(9));
        cell.insertText("\n" + Q(document.signers[static_cast<std::size_t>(c)] + ": " +
                                 document.signatureCaption),
                        CharFormat(7.5));
    }
    keeps.push_back({first, table->lastCursorPosition().position()});
    LeaveTable(cursor, table);
}

// A row or a line is moved whole onto the next page; what must stay together is moved by a
// page break before its first block, one group after the other in the order of the document
// (each break moves all that follows).
void ApplyKeeps(QTextDocument& doc, const Keeps& keeps, double pageHeight) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const auto pageOf = [&](double y) { return static_cast<int>(y / pageHeight); };
    for (const KeepTogether& keep : keeps) {
        const QTextBlock first = doc.findBlock(keep.first);
        const QTextBlock last = doc.findBlock(keep.last);
        const QRectF top = layout->blockBoundingRect(first);
        const QRectF bottom = layout->blockBoundingRect(last);
        const int page = pageOf(top.top() + first.blockFormat().topMargin());
        // A group taller than a page cannot be kept together, and one that starts a page is.
        if (page == pageOf(bottom.bottom() - 1) || bottom.bottom() - top.top() >= pageHeight ||
            top.top() <= page * pageHeight + 1)
            continue;
        QTextBlockFormat format = first.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(first).setBlockFormat(format);
    }
}

// The pages holding something: the page of the last block with text (an empty block after the
// last table may fall onto a page of its own).
int PagesWithContent(QTextDocument& doc, double pageHeight) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.lastBlock(); block.isValid(); block = block.previous()) {
        if (block.text().trimmed().isEmpty()) continue;
        const QRectF rect = layout->blockBoundingRect(block);
        return std::max(1, static_cast<int>((rect.bottom() - 1) / pageHeight) + 1);
    }
    return 1;
}

std::unique_ptr<QTextDocument> LayOut(const ReportDocument& document, Keeps& keeps) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(ReportFont(9));
    doc->setDocumentMargin(0);
    QTextCursor cursor(doc.get());
    cursor.setCharFormat(CharFormat(16, true));
    cursor.insertText(Q(document.title));
    for (const ReportSection& section : document.sections) {
        InsertHeading(cursor, section.title, 12, 12);
        const int heading = cursor.block().position();
        // The heading stays with the first field, note or table row below it.
        int start = -1;
        if (!section.fields.empty()) {
            InsertFields(cursor, section);
            if (start < 0) start = doc->findBlock(heading).next().position();
        }
        for (const std::string& note : section.notes) {
            InsertParagraph(cursor, note);
            if (start < 0) start = cursor.block().position();
        }
        if (section.table) {
            const int body = InsertTable(cursor, *section.table);
            if (start < 0) start = body;
        }
        if (start >= 0) keeps.push_back({heading, start});
    }
    InsertSignatures(cursor, document, keeps);
    return doc;
}

}  // namespace

std::unique_ptr<QTextDocument> ReportTextDocument(const ReportDocument& document) {
    Keeps keeps;
    return LayOut(document, keeps);
}

int PaintReport(const ReportDocument& document, QPagedPaintDevice& device) {
    Keeps keeps;
    std::unique_ptr<QTextDocument> doc = LayOut(document, keeps);
    doc->documentLayout()->setPaintDevice(&device);
    QPainter painter(&device);
    const QFont footerFont = [&] {
        QFont f = ReportFont(8);
        return QFont(f, &device);
    }();
    const double footer = QFontMetricsF(footerFont, &device).height() * 2;
    const QSizeF body(device.width(), device.height() - footer);
    doc->setPageSize(body);
    ApplyKeeps(*doc, keeps, body.height());
    const int pages = PagesWithContent(*doc, body.height());
    for (int p = 0; p < pages; ++p) {
        if (p > 0) device.newPage();
        painter.save();
        painter.translate(0, -p * body.height());
        doc->drawContents(&painter, QRectF(QPointF(0, p * body.height()), body));
        painter.restore();
        painter.setFont(footerFont);
        const QString text =
            Q(FillPlaces(document.pageText, {std::to_string(p + 1), std::to_string(pages)}));
        painter.drawText(QRectF(0, body.height(), body.width(), footer),
                         Qt::AlignRight | Qt::AlignBottom, text);
    }
    painter.end();
    return pages;
}

Status SaveReportPdf(const std::string& path, const ReportDocument& document, PaperSize paper) {
    return ReplaceFileWith(path, [&](const std::string& file) -> Status {
        QPdfWriter writer(Q(file));
        writer.setPageSize(
            QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 18, 15, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(Q(ReportFileTitle(document)));
        writer.setCreator("Velmora");
        if (PaintReport(document, writer) < 1) return Error{"The report has no page."};
        // The writer reports no failure of its own; a file it could not write is empty.
        std::error_code error;
        if (std::filesystem::file_size(file, error) == 0 || error)
            return Error{"\"" + file + "\" could not be written."};
        return Status::Ok();
    });
}

ReportPrinting::ReportPrinting() {
    if (QCoreApplication::instance()) return;
    // No display is needed to lay out and write a PDF, whatever the desktop's platform is.
    static int argc = 3;
    static char name[] = "velmora-cli";
    static char option[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    // The platform's remarks about the desktop it lacks (no runtime directory, ...) are no
    // concern of a command that writes a file; its failures come back as errors.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    app_ = std::make_unique<QGuiApplication>(argc, argv);
}

ReportPrinting::~ReportPrinting() = default;

}  // namespace velmora
