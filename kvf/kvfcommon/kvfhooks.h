/*
 * Declares the table through which a program plugs its own behaviour into the framework, and the
 * free functions by which the framework calls it. The program fills a KVFHooks, hands it over
 * once, and the framework then calls the functions without knowing whether an entry is set.
 */
#pragma once

#include <QString>

#include <vector>

// Declarations are enough here, as the signatures need no complete types. Code that calls
// KVFClientSendFiles needs the full KVFError.
class Frame;
class KVFError;
class KVFParsedArgs;
class KVFRequest;
class QMenu;
class QObject;
class QWidget;

// The functions a framework program supplies. A program installs its table
// with KVFSetHooks() before KVFInit(); the framework reaches each hook through
// the free function of the same name. An entry left null behaves neutrally:
// empty texts, null objects, true for the start-up callback, nothing done.
struct KVFHooks
{
    QString (*OurCompany)() = nullptr;
    QString (*OurProduct)() = nullptr;
    // Called with true only for the second window of a graphical program. Null is accepted there;
    // for the first object a start-up service may supply a window instead.
    QObject *(*CreateMainObject)(bool secondary) = nullptr;
    // False ends start-up before requests and client communication are started.
    bool (*KVFAppCreatedCallback)() = nullptr;
    // Called after the attempt to listen, even a failed one, and before the main objects are
    // created.
    void (*KVFListeningCallback)() = nullptr;
    bool (*KVFUseExtendedComputerKey)() = nullptr;
    void (*KVFShowLoginScreenOverload)(QWidget *mainObject, bool show) = nullptr;
    void (*KVFLoggedIn)(QObject *mainObject, const std::vector<QString> &requestArgs,
                        const KVFParsedArgs &reply) = nullptr;
    std::vector<QString> (*KVFGetAboutInfo)() = nullptr;
    void (*KVFMakeContextMenu)(Frame *frame, const QString &name, QMenu &menu) = nullptr;
    QWidget *(*KVFCreateSearchTab)(Frame *frame) = nullptr;
    void (*KVFCloseSearchTab)(QWidget *tab) = nullptr;
    void (*KVFRepositionSearchTab)(QWidget *tab, Frame *frame) = nullptr;
    KVFError (*KVFClientSendFiles)(const KVFParsedArgs &reply, const KVFRequest &request) = nullptr;
    void (*KVFNotification)(const std::vector<QString> &args, const KVFParsedArgs &reply) = nullptr;
    void (*KVFTestResponseCallback)(const std::vector<QString> &args, bool flag) = nullptr;
};

void KVFSetHooks(const KVFHooks &hooks);
// Refers to the installed table itself, so a later KVFSetHooks() shows through it.
const KVFHooks &KVFGetHooks();

QString OurCompany();
QString OurProduct();
QObject *CreateMainObject(bool secondary);
bool KVFAppCreatedCallback();
void KVFListeningCallback();
bool KVFUseExtendedComputerKey();
void KVFShowLoginScreenOverload(QWidget *mainObject, bool show);
void KVFLoggedIn(QObject *mainObject, const std::vector<QString> &requestArgs,
                 const KVFParsedArgs &reply);
std::vector<QString> KVFGetAboutInfo();
void KVFMakeContextMenu(Frame *frame, const QString &name, QMenu &menu);
QWidget *KVFCreateSearchTab(Frame *frame);
void KVFCloseSearchTab(QWidget *tab);
void KVFRepositionSearchTab(QWidget *tab, Frame *frame);
KVFError KVFClientSendFiles(const KVFParsedArgs &reply, const KVFRequest &request);
void KVFNotification(const std::vector<QString> &args, const KVFParsedArgs &reply);
void KVFTestResponseCallback(const std::vector<QString> &args, bool flag);
