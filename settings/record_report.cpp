/*
 * Builds the parent's progress report from the learning record and each grade's lesson list, and
 * paints it as wrapped text onto paged devices. GatherReport reads the standings, the per-day
 * counts, the hardest characters and this week's characters from the record. It then walks each
 * grade's list, giving each distinct character its state and adding it to the counts. Failures
 * reading the name file or a list are collected in the report's trouble text, so gathering carries
 * on past them. PaintReport only reads the finished report, so the same report can be painted onto
 * any number of devices.
 */
#include "settings/record_report.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <set>

#include "catalogue/lists.h"
#include "child/child.h"
#include "platform/failure/failure.h"
#include "platform/fileattr/fileattr.h"
#include "platform/text/textfile.h"
#include "shell/toolkit/controls.h"

namespace kiwaro::settings {
namespace {

// Returns empty both when name.ini is absent or not an ordinary file and when reading it fails;
// only a failed read adds a line to trouble.
QString ChildName(QString& trouble) {
    const auto file = child::ApplicationFolder() / "config" / "name.ini";
    if (!fileattr::IsOrdinaryFile(file)) return {};
    try {
        return text::ReadFirstField(file);
    } catch (const Failure& failure) {
        trouble += failure.description() + QLatin1Char('\n');
    }
    return {};
}

// One decimal place, so 7 misses over 3 attempts prints as 2.3.
QString Number(double value) { return QString::number(value, 'f', 1); }

}  // namespace

QString CountsText(const GradeProgress& g) {
    return QStringLiteral("会写 %1 个，学习中 %2 个，没写过 %3 个，本周写过 %4 个")
        .arg(g.canWrite)
        .arg(g.learning)
        .arg(g.never)
        .arg(g.thisWeek);
}

ProgressReport GatherReport(record::Record& record) {
    ProgressReport report;
    report.date = QDate::currentDate();
    report.childName = ChildName(report.trouble);
    report.standings = record.Standings();
    const record::Day today = report.date.toJulianDay();
    // Thirty days ending today: with today as day D the range runs from D-29 through D, both ends
    // included.
    report.days = record.PerDay(today - kChartDays + 1, today);
    report.hardest = record.Hardest(kHardestShown);
    // dayOfWeek is 1 for Monday through 7 for Sunday, so on a Wednesday (3) this goes back 2 days
    // to that week's Monday.
    const record::Day monday = report.date.addDays(1 - report.date.dayOfWeek()).toJulianDay();
    const QStringList week = record.WrittenSince(monday);
    const std::set<QString> thisWeek(week.begin(), week.end());

    for (const Grade& grade : GradeTable::All()) {
        GradeProgress g;
        g.grade = &grade;
        // seen keeps a character that appears twice in a list from being counted twice; characters
        // keeps each one in the order it first appears.
        std::set<QString> seen;
        // A list that cannot be read shows what was read of it; the box names the file.
        try {
            // A failure partway through leaves the characters read before it in g.characters, and
            // they are still counted below.
            ReadLessonList(grade, [&](const QString& character, const QString&) {
                if (seen.insert(character).second) g.characters << character;
            });
        } catch (const Failure& failure) {
            report.trouble += failure.description() + QLatin1Char('\n');
        }
        for (const QString& character : g.characters) {
            const auto found = report.standings.find(character);
            // A character absent from standings has never been written.
            const record::State state = found == report.standings.end() ? record::State::NeverWritten : found->second.state;
            g.states.push_back(state);
            (state == record::State::CanWrite ? g.canWrite : state == record::State::Learning ? g.learning : g.never)++;
            if (thisWeek.contains(character)) ++g.thisWeek;
        }
        report.grades.push_back(std::move(g));
    }
    // Trimming drops the last newline, so a single trouble gives a single line and no trouble
    // gives an empty string.
    report.trouble = report.trouble.trimmed();
    return report;
}

void PaintReport(const ProgressReport& report, QPagedPaintDevice& device) {
    QPainter painter(&device);
    const QRect page(0, 0, device.width(), device.height());
    int y = 0;
    // One paragraph, wrapped to the page; a new page when it does not fit.
    auto write = [&](const QString& text, double points, bool bold = false, int indent = 0) {
        const QFont font = shell::ProgramFont(QStringLiteral("宋体"), points, bold);
        painter.setFont(font);
        const QRect room(indent, 0, page.width() - indent, page.height());
        QRect needed = painter.boundingRect(room, Qt::TextWordWrap, text);
        // The y > 0 test keeps a paragraph taller than a page from leaving a blank page before it;
        // such a paragraph is drawn from the top and runs past the page edge.
        if (y > 0 && y + needed.height() > page.height()) {
            device.newPage();
            y = 0;
        }
        painter.drawText(QRect(indent, y, room.width(), needed.height()), Qt::TextWordWrap, text);
        y += needed.height() + QFontMetrics(font, &device).height() / 4;
    };
    // A twentieth of the page width; nested entries use twice that.
    const int indent = device.width() / 20;

    write(QStringLiteral("Kiwaro 学习记录"), 20, true);
    write(QStringLiteral("孩子：%1，日期：%2")
              .arg(report.childName.isEmpty() ? QStringLiteral("（没有填名字）") : report.childName,
                   report.date.toString(QStringLiteral("yyyy年M月d日"))),
          12);

    write(QStringLiteral("各年级"), 14, true);
    for (const GradeProgress& g : report.grades) write(g.grade->DisplayName() + QStringLiteral("：") + CountsText(g), 11, false, indent);

    write(QStringLiteral("最难写的字（每次平均错几笔）"), 14, true);
    QStringList hard;
    for (const record::Hard& h : report.hardest) hard << h.character + QLatin1Char(' ') + Number(h.MissesPerAttempt());
    write(hard.isEmpty() ? QStringLiteral("还没有写错过的字") : hard.join(QStringLiteral("，")), 11, false, indent);

    write(QStringLiteral("写过的字"), 14, true);
    std::set<QString> listed;
    for (const GradeProgress& g : report.grades) {
        // Indexed by the State value: 1 holds 学习中 and 2 holds 会写; slot 0 stays empty because 没写过
        // characters are skipped.
        QStringList byState[3];
        for (std::size_t i = 0; i < g.states.size(); ++i) {
            // Every listed character is remembered, written or not, so the closing section shows
            // only characters that no current list holds.
            listed.insert(g.characters[qsizetype(i)]);
            if (g.states[i] != record::State::NeverWritten) byState[int(g.states[i])] << g.characters[qsizetype(i)];
        }
        // A grade with nothing written gets no heading at all.
        if (byState[1].isEmpty() && byState[2].isEmpty()) continue;
        write(g.grade->DisplayName(), 12, true, indent);
        for (const record::State state : {record::State::CanWrite, record::State::Learning}) {
            if (byState[int(state)].isEmpty()) continue;
            write(record::StateName(state) + QStringLiteral("：") + byState[int(state)].join(QLatin1Char(' ')), 11, false, 2 * indent);
        }
    }
    // Characters written from lists that have changed since.
    QStringList others;
    // The map's order is unspecified, so others is sorted before painting to give the same order
    // every time.
    for (const auto& [character, standing] : report.standings) {
        if (!listed.contains(character)) others << character + QLatin1Char(' ') + record::StateName(standing.state);
    }
    if (!others.isEmpty()) {
        others.sort();
        write(QStringLiteral("不在现在字表里的字"), 12, true, indent);
        write(others.join(QStringLiteral("，")), 11, false, 2 * indent);
    }
}

}  // namespace kiwaro::settings
