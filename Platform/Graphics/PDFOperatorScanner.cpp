/*
 * Runs through a PDF content stream and calls back for the operators a table knows. In such a
 * stream operands come before their operator, so scan() collects them on a stack until a word
 * arrives, stores the operator's name and offset, and calls its callback with the scanner itself.
 * The callback takes its operands with popNumber() and popName() and may report an error with
 * fail(). After the callback the stack is emptied, and a reported failure ends the scan. Malformed
 * input and exceptions end it with a failed Status.
 */
#include "Platform/Graphics/PDFOperatorScanner.h"

// The PDF library's headers warn unless told that we use only its
// std::shared_ptr interface.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <exception>
#include <optional>
#include <string>

void PDFOperatorTable::setCallback(const QByteArray& op, Callback callback)
{
    m_callbacks.insert(op, std::move(callback));
}

// Null for an operator without a callback, which scan() passes over. The pointer leads into the
// table's own storage, so the table should not be changed while it is in use.
const PDFOperatorTable::Callback* PDFOperatorTable::callback(const QByteArray& op) const
{
    auto it = m_callbacks.constFind(op);
    return it == m_callbacks.constEnd() ? nullptr : &it.value();
}

namespace {

// What the callbacks can ask of an operand; strings, arrays, dictionaries,
// booleans and null are only counted.
struct Operand
{
    enum Kind { Number, Name, Other };
    Kind kind = Other;
    double number = 0.0;
    QByteArray name;
};

} // namespace

struct PDFOperatorScanner::Private
{
    QByteArray content;
    // Held by reference: the table has to outlive the scanner.
    const PDFOperatorTable& table;
    std::vector<Operand> operands;
    QByteArray currentOperator;
    qsizetype currentOffset = 0;
    std::optional<QString> failure;

    Private(QByteArray content, const PDFOperatorTable& table) : content(std::move(content)), table(table) {}
};

PDFOperatorScanner::PDFOperatorScanner(QByteArray content, const PDFOperatorTable& table)
    : d(std::make_unique<Private>(std::move(content), table))
{
}

PDFOperatorScanner::~PDFOperatorScanner() = default;

// Operands come off the end, so for "10 20 m" the first call gives 20 and the second 10. An
// operand of another kind is removed all the same, and value is then left untouched.
bool PDFOperatorScanner::popNumber(double& value)
{
    if (d->operands.empty())
        return false;
    const Operand operand = std::move(d->operands.back());
    d->operands.pop_back();
    if (operand.kind != Operand::Number)
        return false;
    value = operand.number;
    return true;
}

// Follows the same rules as popNumber(). The name comes without its leading slash.
bool PDFOperatorScanner::popName(QByteArray& value)
{
    if (d->operands.empty())
        return false;
    const Operand operand = std::move(d->operands.back());
    d->operands.pop_back();
    if (operand.kind != Operand::Name)
        return false;
    value = operand.name;
    return true;
}

// Counts what is still on the stack, so it drops with each pop; a callback that wants the full
// number has to ask first.
qsizetype PDFOperatorScanner::operandCount() const
{
    return qsizetype(d->operands.size());
}

QByteArray PDFOperatorScanner::currentOperator() const
{
    return d->currentOperator;
}

qsizetype PDFOperatorScanner::currentOffset() const
{
    return d->currentOffset;
}

void PDFOperatorScanner::fail(const QString& message)
{
    // The first message wins, as later ones are often consequences of it. The callback runs on to
    // its end; scan() looks at the failure after it returns.
    if (!d->failure)
        d->failure = message;
}

Status PDFOperatorScanner::scan()
{
    const auto malformed = [](qsizetype offset, const QString& what) {
        return Status::failure(QStringLiteral("Malformed content stream at byte %1: %2").arg(offset).arg(what));
    };

    auto input = std::make_shared<BufferInputSource>(
        "content stream", std::string(d->content.constData(), size_t(d->content.size())));
    QPDFTokenizer tokenizer;
    // Makes the end of the input arrive as a token of its own, which is how the loop below
    // finishes.
    tokenizer.allowEOF();
    // Arrays and dictionaries are operands of their own; only their depth is
    // kept, their elements are not needed by any operator we handle.
    int nesting = 0;
    // Clears what an earlier run may have left behind, so that scan() can be called again.
    d->operands.clear();
    d->failure.reset();

    try {
        for (;;) {
            // The last argument allows bad tokens to be returned as tt_bad instead of thrown, so
            // the failure can name the byte offset.
            const QPDFTokenizer::Token token = tokenizer.readToken(input, "content stream", true);
            // Where the token just read begins. Taken now because reading an inline image further
            // down moves it on.
            const qsizetype offset = qsizetype(input->getLastOffset());
            Operand operand;
            switch (token.getType()) {
            case QPDFTokenizer::tt_eof:
                // Operands that no operator followed are dropped without an error.
                d->operands.clear();
                return success();
            case QPDFTokenizer::tt_bad:
                return malformed(offset, QString::fromStdString(token.getErrorMessage()));
            case QPDFTokenizer::tt_array_open:
            case QPDFTokenizer::tt_dict_open:
            case QPDFTokenizer::tt_brace_open:
                if (++nesting > maxNesting)
                    return malformed(offset, QStringLiteral("arrays nested too deeply"));
                continue;
            case QPDFTokenizer::tt_array_close:
            case QPDFTokenizer::tt_dict_close:
            case QPDFTokenizer::tt_brace_close:
                if (nesting == 0)
                    return malformed(offset, QStringLiteral("unbalanced closing bracket"));
                // For "[[1] 2]" the depth goes 1, 2, 1, 0: the inner bracket continues the loop,
                // and the outer one falls through to push a single operand of kind Other.
                if (--nesting > 0)
                    continue;
                break; // the whole array is one operand
            case QPDFTokenizer::tt_integer:
            case QPDFTokenizer::tt_real: {
                bool ok = false;
                const double value = QByteArray::fromStdString(token.getValue()).toDouble(&ok);
                // A number that cannot be converted stays an operand of kind Other, so it still
                // counts and popNumber() refuses it.
                if (ok) {
                    operand.kind = Operand::Number;
                    operand.number = value;
                }
                break;
            }
            case QPDFTokenizer::tt_name: {
                QByteArray name = QByteArray::fromStdString(token.getValue());
                // The tokenizer's value includes the slash: "/F1" is stored as "F1".
                if (name.startsWith('/'))
                    name.remove(0, 1);
                operand.kind = Operand::Name;
                operand.name = std::move(name);
                break;
            }
            case QPDFTokenizer::tt_word: {
                if (nesting > 0)
                    return malformed(offset, QStringLiteral("operator inside an array or dictionary"));
                // Both are set before the callback runs, since it may ask for them.
                d->currentOperator = QByteArray::fromStdString(token.getValue());
                d->currentOffset = offset;
                if (d->currentOperator == "ID") {
                    // The image data follows one white-space character and
                    // runs up to EI; it is not made of tokens.
                    char separator = 0;
                    // The separator has to be consumed before expectInlineImage(), which searches
                    // for the end of the image from the current position. The image token is then
                    // discarded, and a callback for ID runs with the data already behind it.
                    input->read(&separator, 1);
                    tokenizer.expectInlineImage(input);
                    const QPDFTokenizer::Token image = tokenizer.readToken(input, "content stream", true);
                    if (image.getType() != QPDFTokenizer::tt_inline_image)
                        return malformed(offset, QStringLiteral("inline image without end"));
                }
                if (const PDFOperatorTable::Callback* callback = d->table.callback(d->currentOperator))
                    (*callback)(*this);
                // Done whether or not a callback took its operands; otherwise leftovers, such as
                // those of an unknown operator, would be handed to the next one.
                d->operands.clear();
                if (d->failure)
                    return Status::failure(QStringLiteral("%1 (operator \"%2\" at byte %3)")
                                               .arg(*d->failure, QString::fromLatin1(d->currentOperator))
                                               .arg(offset));
                continue;
            }
            default:
                break; // strings, booleans, null: operands of another kind
            }
            // Elements inside an open array or dictionary are not stored. The closing bracket that
            // brings the depth back to 0 gets past this test.
            if (nesting > 0)
                continue;
            // Tested before the push, so the stack never holds more than maxOperands entries and a
            // stream of bare numbers cannot grow it without end.
            if (qsizetype(d->operands.size()) >= maxOperands)
                return malformed(offset, QStringLiteral("too many operands"));
            d->operands.push_back(std::move(operand));
        }
    } catch (const std::exception& error) {
        // Also catches standard exceptions thrown by a callback, which are then reported as a
        // malformed stream.
        return Status::failure(QStringLiteral("Malformed content stream: %1").arg(QString::fromLocal8Bit(error.what())));
    }
}
