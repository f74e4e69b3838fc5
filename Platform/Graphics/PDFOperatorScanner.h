#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PDFOperatorScanner;

// Which function handles which content-stream operator. Operators without a
// callback are passed over, their operands dropped.
class PDFOperatorTable
{
public:
    using Callback = std::function<void(PDFOperatorScanner& scanner)>;

    void setCallback(const QByteArray& op, Callback callback);
    const Callback* callback(const QByteArray& op) const;

private:
    QHash<QByteArray, Callback> m_callbacks;
};

// Reads a content stream token by token, keeps the operands on a stack and
// calls the table's callback for each operator it meets. A callback takes its
// operands from the stack (last operand first); whatever it leaves is dropped
// before the next operator. Inline images are skipped whole.
//
// The stream is outside input: the stack and the nesting of arrays and
// dictionaries are bounded, and a malformed token ends the scan with an error.
class PDFOperatorScanner
{
public:
    PDFOperatorScanner(QByteArray content, const PDFOperatorTable& table);
    ~PDFOperatorScanner();
    PDFOperatorScanner(const PDFOperatorScanner&) = delete;
    PDFOperatorScanner& operator=(const PDFOperatorScanner&) = delete;

    // Scans the whole stream. Fails at a malformed token, at a stream that
    // nests or stacks operands beyond the bounds, or when a callback called
    // fail(); the message names the operator and its byte offset.
    Status scan();

    // Pops the last operand when it is a number (integer or real). False when
    // the stack is empty or the operand is of another kind; the operand is
    // popped either way, as the stream's operands belong to this operator.
    bool popNumber(double& value);
    // Pops the last operand when it is a name (without its "/").
    bool popName(QByteArray& value);
    // The number of operands on the stack.
    qsizetype operandCount() const;

    // The operator being handled and where it begins in the stream.
    QByteArray currentOperator() const;
    qsizetype currentOffset() const;

    // For a callback: the stream cannot be read on sensibly. Ends the scan
    // after the callback returns; scan() fails with this message.
    void fail(const QString& message);

    static constexpr qsizetype maxOperands = 4096;
    static constexpr int maxNesting = 64;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
