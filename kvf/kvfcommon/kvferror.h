#pragma once

#include <QString>

#include <vector>

// The framework's error value: a message with the place it arose, kept as an
// argument vector ("msg", "file", "line", "file_id") so that it can travel as
// the body of a reply. A default value holds no error.
class KVFError
{
public:
    // The kind of a failure that the framework itself raises, so that code
    // tells failures apart whatever language their text is in. It stays in
    // this process: a reply from a peer carries none.
    enum Code {
        eNoCode = 0,
        eConnectionFailed,
        eNotConnected,
        eAborted,
        eCancelled,
        eTimeout,
    };

    KVFError() = default;
    KVFError(const QString &message, const QString &file, unsigned int line);

    // The code of an untranslated framework error text; eNoCode for others.
    static Code CodeOfText(const char *untranslated);
    KVFError &WithCode(Code code)
    {
        theCode = code;
        return *this;
    }
    Code GetCode() const { return theCode; }

    void SetFileId(const QString &id);
    QString GetFileId() const;

    bool operator!() const;
    operator void *() const;
    operator QString() const { return theMessage; }
    bool operator==(const QString &text) const { return theMessage == text; }
    bool operator!=(const QString &text) const { return theMessage != text; }
    operator const std::vector<QString> &() const { return theArgs; }

    const QString &message() const { return theMessage; }
    const std::vector<QString> &args() const { return theArgs; }

private:
    std::vector<QString> theArgs;
    QString theMessage = QStringLiteral("ok!");
    Code theCode = eNoCode;
};

// A numbered error whose code selects a text of a fixed table, with up to
// three arguments for the "%s" placeholders of that text.
class KVFException
{
public:
    KVFException(unsigned int code, const QString &file, unsigned long line,
                 const QString &a1 = QString(), const QString &a2 = QString(),
                 const QString &a3 = QString());

    unsigned int GetCode() const { return theCode; }
    const std::vector<QString> &arguments() const { return theArgs; }

    static QString GetErrorMessage(unsigned int code);
    static QString OurFormatMessage(unsigned int code);
    QString OurFormatMessage() const;
    static bool IsTransient(unsigned int code);
    void AsArgs(std::vector<QString> &args) const;

private:
    unsigned int theCode;
    std::vector<QString> theArgs;
};
