/*
 * Runs short content streams through the operator scanner and checks what its callbacks receive
 * and how a scan ends. A test fills a table with callbacks keyed by operator name, builds a
 * scanner from the stream and the table, and calls scan(). The scanner passes itself to the
 * callback, which pops the operands of the current operator from it. Malformed input and a failure
 * reported by a callback both come back in the status of scan().
 */
#include "Platform/Graphics/PDFOperatorScanner.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Records every handled operator with the numbers it found, popped last
// first the way the path operators take them.
struct Recorder
{
    PDFOperatorTable table;
    QStringList calls;

    // The callbacks capture this, so a Recorder must stay where it was built while its table is in
    // use; those in a copied table would still write to the first one's calls.
    explicit Recorder(const QList<QByteArray>& operators)
    {
        for (const QByteArray& op : operators) {
            table.setCallback(op, [this](PDFOperatorScanner& scanner) {
                QStringList numbers;
                double value = 0.0;
                // The loop ends only because popNumber takes an operand off even when it refuses
                // it. Prepending restores the stream's order: for "1 2 m" the 2 is popped first,
                // then the 1, which gives "m(1 2)".
                while (scanner.operandCount() > 0) {
                    if (scanner.popNumber(value))
                        numbers.prepend(QString::number(value));
                    else
                        numbers.prepend(QStringLiteral("?"));
                }
                calls << QString::fromLatin1(scanner.currentOperator()) + QLatin1Char('(')
                             + numbers.join(QLatin1Char(' ')) + QLatin1Char(')');
            });
        }
    }
};

TEST(PDFOperatorScanner, HandsEachOperatorItsOwnOperands)
{
    struct Case
    {
        const char* content;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"1 2 m 3.5 -4 l h", {"m(1 2)", "l(3.5 -4)", "h()"}},
        // Operators without a callback drop their operands: "g" and "Tf"
        // take nothing away from the next path operator.
        {"0.5 g /F1 12 Tf 7 8 m", {"m(7 8)"}},
        // Arrays, dictionaries, strings and names are one operand each.
        {"[1 2 [3]] 0 d (a (nested) string) <414243> /Name << /K [1] >> 1 l",
         {"l(? ? ? ? 1)"}},
        {"% a comment 9 9 m\n.5 -.25 m 4. 0 l", {"m(0.5 -0.25)", "l(4 0)"}},
        // Inline image data is not made of tokens; whatever it holds is skipped.
        {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01 m 1 l\xff EI 5 6 m", {"m(5 6)"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Recorder recorder({"m", "l", "h"});
        PDFOperatorScanner scanner(QByteArray(c.content), recorder.table);
        const Status status = scanner.scan();
        EXPECT_TRUE(status.isOk()) << c.content << ": " << status.error().toStdString();
        EXPECT_EQ(recorder.calls.join(QLatin1Char(' ')).toStdString(),
                  c.expected.join(QLatin1Char(' ')).toStdString())
            << c.content;
    }
}

TEST(PDFOperatorScanner, PopNumberRefusesOtherOperandsAndAnEmptyStack)
{
    PDFOperatorTable table;
    QList<bool> results;
    table.setCallback("x", [&](PDFOperatorScanner& scanner) {
        double value = 0.0;
        QByteArray name;
        // A refused pop still removes its operand: (s) goes with the failed popNumber and 3 with
        // the failed popName, which leaves /N on top for the third call.
        results << scanner.popNumber(value); // (s)
        results << scanner.popName(name);    // 3 is not a name
        results << scanner.popName(name);    // /N
        results << (name == "N");
        results << scanner.popNumber(value); // empty
    });
    PDFOperatorScanner scanner("/N 3 (s) x", table);
    ASSERT_TRUE(scanner.scan().isOk());
    EXPECT_EQ(results, (QList<bool>{false, false, true, true, false}));
}

TEST(PDFOperatorScanner, MalformedStreamsFailWithAMessage)
{
    const QByteArray deepArrays = QByteArray(PDFOperatorScanner::maxNesting + 1, '[');
    QByteArray manyOperands;
    // Runs one past the limit, so maxOperands + 1 numbers are waiting when the m arrives.
    for (int i = 0; i <= PDFOperatorScanner::maxOperands; ++i)
        manyOperands += "1 ";
    manyOperands += "m";
    // In order: a bracket that closes nothing, arrays nested past the limit, too many operands, an
    // operator inside an array, a G among hex digits, and inline image data with no EI after it.
    const QList<QByteArray> cases = {
        "1 2 ] m",
        deepArrays + " 1 m",
        manyOperands,
        "[1 m]",
        "<4G> 1 m",
        "1 2 m BI /W 1 ID \x01\x02\x03",
    };
    for (const QByteArray& content : cases) {
        Recorder recorder({"m"});
        PDFOperatorScanner scanner(content, recorder.table);
        const Status status = scanner.scan();
        EXPECT_FALSE(status.isOk()) << content.left(40).constData();
        EXPECT_FALSE(status.error().isEmpty());
    }
}

TEST(PDFOperatorScanner, CallbackFailureStopsTheScanAndNamesTheOperator)
{
    PDFOperatorTable table;
    int handled = 0;
    table.setCallback("l", [&](PDFOperatorScanner& scanner) {
        ++handled;
        scanner.fail(QStringLiteral("No current point"));
    });
    // The m has no callback, so its operands are dropped. The first l is at offset 10, counted
    // from 0, and its failure must keep the second l from being handled.
    PDFOperatorScanner scanner("0 0 m\n5 5 l 6 6 l", table);
    const Status status = scanner.scan();
    ASSERT_FALSE(status.isOk());
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(status.error().contains(QStringLiteral("No current point")));
    EXPECT_TRUE(status.error().contains(QStringLiteral("\"l\"")));
    EXPECT_TRUE(status.error().contains(QStringLiteral("byte 10"))) << status.error().toStdString();
}

} // namespace
