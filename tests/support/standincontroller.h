#pragma once

// A touch controller behind the stand-in daemon. It runs the controller
// macros the daemon hands to a device ("[USB ...]" transfers with their data
// bytes and "[END]") against an EEPROM image, and answers as its kind of
// controller does: with the bytes of a read transfer in the macro's reply,
// or with raw-data bytes that the daemon passes on as events.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <mutex>

class StandInController
{
public:
    enum Kind { TSharc, Ar1xxx, Timelink, Zytronic, Zxy100, Trs, Reroradu };

    // One transfer of a macro.
    struct Transfer
    {
        bool hex = false;                  // "[HEX]" before the transfer
        std::map<QString, QString> fields; // "type", "flags", "req", "val", "len", "ep"...
        QByteArray data;
        bool valid = false;

        QString Field(const QString &aName) const;
        bool IsRead() const { return Field(QStringLiteral("flags")) == QLatin1String("1"); }
    };

    // Whether the host has taken in so many bytes of an answer.
    using Taken = std::function<bool(int aBytes)>;

    // What the controller answers to one macro.
    struct Answer
    {
        QByteArray reply;
        QList<QByteArray> events; // the data of one raw-data event each
        int spare = 0;            // how many of the last events are spare bytes (see SetTrailingBytes)
        Taken whole = {};         // set when the events come in one piece (see SetAnswersInOnePiece)
    };

    explicit StandInController(Kind aKind, int anEepromBytes = 512);

    static Transfer Parse(const QString &aMacro);
    Answer Execute(const QString &aMacro);

    QByteArray Eeprom() const;
    void SetEeprom(int anAddress, const QByteArray &aBytes);
    QList<Transfer> Transfers() const;
    QStringList Macros() const;
    void ClearLog();

    // Misbehaviours. Each counts down as it is used.
    void SetSilent(bool aSilent);           // no answer at all
    void SetNotReadyPolls(int aPolls);      // Reroradu: empty polls before each answer
    void SetWrongAnswers(int aCount);       // answers whose lead or acknowledgement byte is wrong
    // Event answers get these bytes after them. They come in the event block of
    // the answer's last byte, so that a callback unregistered after that byte
    // has seen them too.
    void SetTrailingBytes(const QByteArray &aBytes);
    // Event answers come in one piece, as one interrupt transfer of a real
    // controller: all their events in one block, and the macro's reply only
    // once `aTaken` says that the host holds every byte of the answer, spare
    // ones included (bounded). An empty function ends it.
    void SetAnswersInOnePiece(const Taken &aTaken);
    void SetOneEventPerAnswer(bool aOne);   // TRS: the seven answer bytes in one event
    void SetStrayByte(bool aStray);         // TRS: a stray byte before each write acknowledgement
    void SetRefusedLetter(char aLetter);    // Reroradu: a command with this lead letter is answered 'E'
    // Zytronic: header and data bytes it sends for a read, whatever the length asked.
    void SetAnswerBytes(int aBytes);
    // Timelink: the next reads answer with every data byte changed.
    void SetNoisyReads(int aCount);
    // ZXY100: frames whose CRC did not match.
    int BadFrames() const;

private:
    Answer _TSharc(const Transfer &aTransfer);
    Answer _Ar1xxx(const Transfer &aTransfer);
    Answer _Timelink(const Transfer &aTransfer);
    Answer _Zytronic(const Transfer &aTransfer);
    Answer _Zxy100(const Transfer &aTransfer);
    Answer _Trs(const Transfer &aTransfer);
    Answer _Reroradu(const Transfer &aTransfer);
    Answer _EventAnswer(const QByteArray &aBytes) const;
    bool _TakeWrong();

    const Kind theKind;
    mutable std::mutex theMutex;
    QByteArray theEeprom;
    QList<Transfer> theTransfers;
    QStringList theMacros;
    bool theSilent = false;
    int theNotReadyPolls = 0;
    int theWrongAnswers = 0;
    QByteArray theTrailing;
    Taken theWhole;
    bool theOneEvent = false;
    bool theStrayByte = false;
    char theRefusedLetter = 0;
    int theAnswerBytes = -1;
    int theBadFrames = 0;
    int theNoisyReads = 0;

    // Transfer state of the stateful kinds.
    QByteArray theGroup;          // tsharc: the bytes of the command so far
    QByteArray thePending;        // tsharc: the answer of the last byte
    QList<QByteArray> theAnswers; // Reroradu: answers not yet polled
    int thePollsToWait = 0;
};
