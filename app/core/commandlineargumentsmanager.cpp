// The options, their rules, help and version, the command array and the
// client's side of the single-instance link.

#include "commandlineargumentsmanager.h"

#include "applicationidentity.h"
#include "coreapplicationmanager.h"
#include "qtlocalpeer.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

// Turns the command line into checked options, then into a JSON array of commands for a running
// instance to carry out. Parsing has to come first: the command array, the launcher's files and
// the help and version answers read the one parser and give nothing until a parse has succeeded.
// The array goes out over a local socket, and the reply becomes an exit code plus, on failure, one
// line naming the options concerned. A first start opens the launcher's files in its own process
// instead. The parser must be declared before the help and version options, because their
// initialisers call it.
CommandLineArgumentsManager::CommandLineArgumentsManager(QObject *parent)
    : QObject(parent)
    , helpOption(parser.addHelpOption())
    , versionOption(parser.addVersionOption())
    , openOption({QStringLiteral("o"), QStringLiteral("open")}, tr("Open the specified menu if it's closed"),
                 tr("menu name"))
    , openPersistentlyOption({QStringLiteral("r"), QStringLiteral("open-persistently")},
                             tr("Persistently opens the specified menu if it's closed"), tr("menu name"))
    , closeOption({QStringLiteral("c"), QStringLiteral("close")}, tr("Close the specified menu if it's opened"),
                  tr("menu name"))
    , toggleOption({QStringLiteral("t"), QStringLiteral("toggle")},
                   tr("Opens the menu if it's closed, and closes the menu if it's opened"), tr("menu name"))
    , macroOption({QStringLiteral("m"), QStringLiteral("macro")},
                  tr("Executes a macro with the specified path. Any currently running macros are canceled. The "
                     "macro is assumed to be in the active project unless its path starts with @global/, "
                     "indicating a macro in the global library, or @builtin/, indicating a macro in the built-in "
                     "library."),
                  tr("Macro path"))
    , macroFileOption({QStringLiteral("f"), QStringLiteral("macro-file")},
                      tr("Executes the macro in a qnmacro file. Any currently running macros are canceled."),
                      tr("File path"))
    , cancelOption({QStringLiteral("x"), QStringLiteral("cancel")},
                   tr("Cancels the currently executing macro. Cannot be combined with -m or -f."))
    , waitOption({QStringLiteral("w"), QStringLiteral("wait")},
                 tr("Waits until the macro is finished before exiting. Has no effect if not used with -m or -f."))
    , suppressErrorsOption({QStringLiteral("s"), QStringLiteral("suppress-errors")},
                           tr("If an error occurs while executing a macro, suppresses any error dialogs from "
                              "opening in the app. Has no effect if not used with -m or -f."))
    , projectOption({QStringLiteral("p"), QStringLiteral("project")},
                    tr("Specifies which project to use when combined with -o, --open-persistently, -w, -t, or -m. "
                       "A project can be specified by name, partial path or full path. When omitted, the active "
                       "project will be used."),
                    tr("project name / path"))
    , softMatchProjectOption(QStringLiteral("soft-match-project"),
                             tr("When used with --project, will attempt to match a project by name if matching by "
                                "path fails"))
    , listMenusOption(QStringLiteral("list-menus"),
                      tr("Lists all menus in all open projects in json format. Cannot be combined with any other "
                         "option."))
    , listMacrosOption(QStringLiteral("list-macros"),
                       tr("Lists the full path of all macros in all open projects in json format. Cannot be "
                          "combined with any other option."))
    , launcherOption(QStringLiteral("launcher"),
                     tr("How the desktop's launcher entry starts Quintaro: a running instance shows its Macro "
                        "Editor, or opens the files given after the options (projects, and menu, button and macro "
                        "files to import); without a running instance Quintaro starts and then opens them."))
{
}

CommandLineArgumentsManager::~CommandLineArgumentsManager()
{
    closeErrorBoxes();
}

// Removes arguments that are not Quintaro's own and keeps the rest in order. For example,
// "quintaro -psn_0_1 -NSDocumentRevisionsDebugMode YES -t A" becomes "quintaro -t A".
QStringList CommandLineArgumentsManager::filteredArguments(const QStringList &arguments)
{
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Left in, "-psn_0_1" would not even be an error: the parser reads a short option with its
        // value attached, so it would become -p with the project "sn_0_1".
        if (argument.startsWith(QLatin1String("-psn")))
            continue;
        if (argument == QLatin1String("-NSDocumentRevisionsDebugMode")) {
            // This argument has a separate value, which must go with it or it would be taken for a
            // file. If nothing follows, the extra step just ends the loop.
            ++i;
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

// Decodes argv in the local 8-bit encoding and leaves all checks to the overload below. The
// program name stays at the front, because QCommandLineParser::parse() skips the first entry.
bool CommandLineArgumentsManager::parseCommandLineArguments(int argc, char **argv, bool isClient)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return parseCommandLineArguments(arguments, isClient);
}

// Parses the arguments and checks which options may stand together. False means that one warning
// line has been written and the start should not go on. isClient tells whether a running instance
// is there to take the commands, which decides if the options at the end of the method are
// allowed.
bool CommandLineArgumentsManager::parseCommandLineArguments(const QStringList &arguments, bool isClient)
{
    // Registered once: a start that waited for another to end parses again.
    if (!optionsRegistered) {
        // Adding the same options again would make the parser complain about names it already has,
        // and the files argument would show up twice in the help text.
        parser.addOptions({openOption, closeOption, toggleOption, openPersistentlyOption, macroOption,
                           macroFileOption, cancelOption, waitOption, suppressErrorsOption, projectOption,
                           softMatchProjectOption, listMenusOption, listMacrosOption, launcherOption});
        parser.addPositionalArgument(QStringLiteral("files"), tr("Files to open, with --launcher."),
                                     QStringLiteral("[files...]"));
        optionsRegistered = true;
    }
    // The one line that the start ends with.
    auto refuse = [](const QString &reason) {
        qWarning().noquote() << reason;
        return false;
    };
    if (!parser.parse(filteredArguments(arguments)))
        return refuse(parser.errorText());
    // Set before the rules below, since isHelpOrVersionArgumentSet() answers false until then.
    // From here on, help or version skips the rules, so "--help --list-menus" is accepted.
    parsed = true;
    if (isHelpOrVersionArgumentSet())
        return true;
    // As the option is typed: one dash before a letter, two before a word.
    auto dashed = [](const QCommandLineOption &option) {
        // Relies on the order of names given in the constructor: {"o", "open"} yields "-o", while
        // "list-menus" yields "--list-menus".
        const QString name = option.names().constFirst();
        return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    };
    // optionNames() has an entry for each occurrence, so "--list-menus -s" counts 2 and is
    // refused, and so is "--list-menus" typed twice. Files without a dash are not counted.
    const int optionCount = parser.optionNames().size();
    for (const QCommandLineOption *option : {&listMenusOption, &listMacrosOption}) {
        if (parser.isSet(*option) && optionCount > 1)
            return refuse(tr("%1 cannot be combined with other options").arg(dashed(*option)));
    }
    // The command array is built with value(), which returns only the last value given, so a
    // second -m would otherwise be dropped without a word.
    if ((parser.isSet(macroOption) && parser.isSet(macroFileOption)) || parser.values(macroOption).size() > 1
        || parser.values(macroFileOption).size() > 1)
        return refuse(tr("Only one macro can be executed per invocation"));
    if (parser.isSet(cancelOption) && (parser.isSet(macroOption) || parser.isSet(macroFileOption)))
        return refuse(tr("%1 cannot be combined with %2 or %3")
                          .arg(dashed(cancelOption), dashed(macroOption), dashed(macroFileOption)));
    if (!isClient) {
        // These options act on, or ask about, an instance that is already running. The menu
        // options, --project and --launcher are not in the list, so a first start accepts them.
        for (const QCommandLineOption *option : {&macroOption, &macroFileOption, &cancelOption, &waitOption,
                                                 &suppressErrorsOption, &listMenusOption, &listMacrosOption}) {
            if (parser.isSet(*option))
                return refuse(tr("%1 requires there to be a running instance of Quintaro").arg(dashed(*option)));
        }
    }
    return true;
}

// False before a successful parse, so it can be asked at any time without the parser warning that
// it has not parsed yet. The help option also brings --help-all, which has no member here and is
// looked up by name.
bool CommandLineArgumentsManager::isHelpOrVersionArgumentSet() const
{
    return parsed
        && (parser.isSet(helpOption) || parser.isSet(versionOption) || parser.isSet(QStringLiteral("help-all")));
}

// Builds the request in a fixed order, whatever order was typed: project, menus, macro, cancel,
// lists, launcher. For example, "-t B -o A -p X" gives project X, openMenu [A], toggleMenu [B].
// The array is empty before a successful parse, with help or version, or when no option makes a
// command.
QJsonArray CommandLineArgumentsManager::constructCommandsFromParser() const
{
    QJsonArray commands;
    if (!parsed || isHelpOrVersionArgumentSet())
        return commands;
    const bool suppressErrors = parser.isSet(suppressErrorsOption);
    const bool wait = parser.isSet(waitOption);
    // The soft match travels inside this entry, so --soft-match-project without --project leaves
    // no trace in the request.
    if (parser.isSet(projectOption)) {
        commands.append(QJsonObject{{QStringLiteral("command"), QStringLiteral("project")},
                                    {QStringLiteral("project"), parser.value(projectOption)},
                                    {QStringLiteral("suppressErrors"), suppressErrors},
                                    {QStringLiteral("softMatchProject"), parser.isSet(softMatchProjectOption)}});
    }
    const struct
    {
        const QCommandLineOption *option;
        const char *command;
    } menuCommands[] = {
        {&openOption, "openMenu"},
        {&openPersistentlyOption, "persistentlyOpenMenu"},
        {&closeOption, "closeMenu"},
        {&toggleOption, "toggleMenu"},
    };
    // Repeated options are gathered in one entry: "-o A -o B" becomes a single openMenu with the
    // menus [A, B]. The command names must also be keys in optionOfCommand(), or failures cannot
    // be told by option.
    for (const auto &menuCommand : menuCommands) {
        if (!parser.isSet(*menuCommand.option))
            continue;
        commands.append(QJsonObject{{QStringLiteral("command"), QLatin1String(menuCommand.command)},
                                    {QStringLiteral("menus"), QJsonArray::fromStringList(parser.values(*menuCommand.option))}});
    }
    // Both kinds of macro share this shape. It is the only place where the wait flag enters the
    // request, so -w without -m or -f changes nothing.
    auto macroCommand = [&](const char *command, const QString &action) {
        return QJsonObject{{QStringLiteral("command"), QLatin1String(command)},
                           {QStringLiteral("action"), action},
                           {QStringLiteral("wait"), wait},
                           {QStringLiteral("suppressErrors"), suppressErrors}};
    };
    if (parser.isSet(macroOption))
        commands.append(macroCommand("executeMacroAction", parser.value(macroOption)));
    if (parser.isSet(macroFileOption)) {
        // The running instance resolves paths against its own folder, so a
        // relative path is made absolute here.
        commands.append(macroCommand("executeMacroActionFromFile",
                                     QFileInfo(parser.value(macroFileOption)).absoluteFilePath()));
    }
    if (parser.isSet(cancelOption))
        commands.append(QJsonObject{{QStringLiteral("command"), QStringLiteral("cancelMacroAction")}});
    if (parser.isSet(listMenusOption))
        commands.append(QJsonObject{{QStringLiteral("command"), QStringLiteral("listMenus")}});
    if (parser.isSet(listMacrosOption))
        commands.append(QJsonObject{{QStringLiteral("command"), QStringLiteral("listMacros")}});
    // The launcher entry: its files are file-open events, without files it
    // is the reopen of the application.
    if (parser.isSet(launcherOption)) {
        const QStringList files = launcherFiles();
        if (files.isEmpty())
            commands.append(QJsonObject{{QStringLiteral("command"), QStringLiteral("reopenApplication")}});
        else
            commands.append(QJsonObject{{QStringLiteral("command"), QStringLiteral("openFiles")},
                                        {QStringLiteral("files"), QJsonArray::fromStringList(files)}});
    }
    return commands;
}

// Positional arguments count as files only together with --launcher; without it the list is empty.
// The command array and the first start both take their files from here, so they resolve paths
// alike, against the current folder of this process.
QStringList CommandLineArgumentsManager::launcherFiles() const
{
    QStringList files;
    if (!parsed || !parser.isSet(launcherOption))
        return files;
    // The running instance works in another folder.
    for (const QString &file : parser.positionalArguments())
        files.append(QFileInfo(file).absoluteFilePath());
    return files;
}

// The counterpart of the openFiles command for a start that found no running instance: the files
// go straight to the application manager. Without files there is nothing to do, as the start
// itself is what was asked for.
void CommandLineArgumentsManager::openLauncherFilesOfFirstStart()
{
    const QStringList files = launcherFiles();
    if (files.isEmpty())
        return;
    CoreApplicationManager *manager = CoreApplicationManager::get();
    // While the launch is still opening projects, the request is held back until
    // projectsOpenedAtLaunch; otherwise it is handled at once, since waiting for a signal already
    // sent would lose the files.
    if (!manager->isOpeningProjectsAtLaunch()) {
        manager->handleLauncherRequest(files);
        return;
    }
    // The lambda has to disconnect itself, but its connection handle exists only once connect()
    // has returned. The shared pointer is captured first and filled afterwards, and it outlives
    // this method. With this object as context, the connection ends if the object is destroyed
    // first.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(manager, &CoreApplicationManager::projectsOpenedAtLaunch, this, [manager, files, connection] {
        // Disconnecting before the files are handled keeps them from being opened twice, even if
        // the signal comes again meanwhile.
        QObject::disconnect(*connection);
        manager->handleLauncherRequest(files);
    });
}

// Returns true once the version is printed and false when neither option was given. For help it
// does not return, because showHelp() ends the process with exit code 0. Version is tested first,
// so it wins when both are given.
bool CommandLineArgumentsManager::handleHelpOrVersionArguments(QApplication &application)
{
    Q_UNUSED(application)
    if (parsed && parser.isSet(versionOption)) {
        std::fputs("Quintaro ", stdout);
        std::fputs(quintaroVersion, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return true;
    }
    if (isHelpOrVersionArgumentSet()) {
        // From the arguments already parsed, without those the system added.
        parser.showHelp(0);
    }
    return false;
}

namespace {

// The options of the command line that make a command.
QString optionOfCommand(const QString &command)
{
    // The keys are the command names that constructCommandsFromParser() writes and that a failure
    // reply names. An unknown name yields an empty string, which failureLine() takes as a sign to
    // name the whole request instead.
    static const QMap<QString, QString> options = {
        {QStringLiteral("openMenu"), QStringLiteral("-o")},
        {QStringLiteral("persistentlyOpenMenu"), QStringLiteral("-r")},
        {QStringLiteral("closeMenu"), QStringLiteral("-c")},
        {QStringLiteral("toggleMenu"), QStringLiteral("-t")},
        {QStringLiteral("executeMacroAction"), QStringLiteral("-m")},
        {QStringLiteral("executeMacroActionFromFile"), QStringLiteral("-f")},
        {QStringLiteral("cancelMacroAction"), QStringLiteral("-x")},
        {QStringLiteral("project"), QStringLiteral("-p")},
        {QStringLiteral("listMenus"), QStringLiteral("--list-menus")},
        {QStringLiteral("listMacros"), QStringLiteral("--list-macros")},
        {QStringLiteral("reopenApplication"), QStringLiteral("--launcher")},
        {QStringLiteral("openFiles"), QStringLiteral("--launcher")},
    };
    return options.value(command);
}

QString quotedWhereNeeded(const QString &value)
{
    // An empty value is quoted too, so that it stays visible as "" in the line.
    const bool plain = !value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[\\s\"']")));
    return plain ? value : QLatin1Char('"') + value + QLatin1Char('"');
}

// "-t A -t B": the option before each value (a flag alone); the launcher's
// files all follow it.
QString optionsWithValues(const QString &command, const QStringList &values)
{
    const QString option = optionOfCommand(command);
    const bool once = command == QLatin1String("openFiles");
    QStringList parts;
    for (const QString &value : values) {
        // For openFiles the option is written only before the first value: the files /a and "/b c"
        // give --launcher /a "/b c".
        if (!once || parts.isEmpty())
            parts << option;
        parts << quotedWhereNeeded(value);
    }
    // Without values the option stands alone, as -x does for cancelMacroAction.
    return parts.isEmpty() ? option : parts.join(QLatin1Char(' '));
}

// Every option of the request, as the user gave them.
QString allOptions(const QJsonArray &commands)
{
    QStringList parts;
    for (const QJsonValue &value : commands) {
        const QJsonObject command = value.toObject();
        const QString name = command.value(QStringLiteral("command")).toString();
        QStringList values;
        // An entry made here has at most one of these four keys, so the order of the two loops
        // does not mix values. The wait, suppressErrors and softMatchProject flags are not read
        // and so do not appear in the line.
        for (const char *key : {"menus", "files"}) {
            for (const QJsonValue &item : command.value(QLatin1String(key)).toArray())
                values << item.toString();
        }
        for (const char *key : {"action", "project"}) {
            if (command.value(QLatin1String(key)).isString())
                values << command.value(QLatin1String(key)).toString();
        }
        parts << optionsWithValues(name, values);
    }
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Makes the one line shown for a failed request. For example,
// fail:{"command":"toggleMenu","reason":"menuNotFound","project":"P","arguments":["A B"]} becomes:
// -t "A B": the project "P" has no menu of that name.
QString CommandLineArgumentsManager::failureLine(const QJsonArray &commands, const QString &reply)
{
    // A bare "fail", another reply or broken JSON all end as an empty object. Every field then
    // reads as an empty string, and the general sentence at the end is used.
    const QJsonObject failure = reply.startsWith(QLatin1String("fail:"))
        ? QJsonDocument::fromJson(reply.mid(5).toUtf8()).object()
        : QJsonObject();
    const QString command = failure.value(QStringLiteral("command")).toString();
    const QString reason = failure.value(QStringLiteral("reason")).toString();
    const QString project = failure.value(QStringLiteral("project")).toString();
    // Told in one line, however many lines the failure box has.
    const QString detail = CoreApplicationManager::inOneLine(failure.value(QStringLiteral("detail")).toString());
    QStringList values;
    for (const QJsonValue &value : failure.value(QStringLiteral("arguments")).toArray())
        values << value.toString();
    // Stays empty for a reason not listed below, and for filesNotOpened without a detail. Both
    // cases then get the general sentence together with all options of the request.
    QString why;
    if (reason == QLatin1String("menuNotFound"))
        why = values.size() > 1 ? tr("the project \"%1\" has no menus of those names").arg(project)
                                : tr("the project \"%1\" has no menu of that name").arg(project);
    else if (reason == QLatin1String("noProject"))
        why = tr("no project is open");
    else if (reason == QLatin1String("macroNotFound"))
        why = project.isEmpty() ? tr("no macro has that path")
                                : tr("the project \"%1\" has no macro at that path").arg(project);
    else if (reason == QLatin1String("fileError"))
        why = tr("could not open the macro: %1").arg(detail);
    else if (reason == QLatin1String("filesNotOpened"))
        why = detail;
    else if (reason == QLatin1String("projectNotFound"))
        why = tr("no open project matches it");
    else if (reason == QLatin1String("macroNotStarted"))
        why = tr("the macro could not be started");
    else if (reason == QLatin1String("macroFailed"))
        why = detail.isEmpty() ? tr("the macro failed") : tr("the macro failed: %1").arg(detail);
    else if (reason == QLatin1String("badRequest") || reason == QLatin1String("unknownCommand"))
        why = tr("the running instance of Quintaro does not understand this request");
    // A reply that says no more (an older instance) names the whole request.
    const QString what = why.isEmpty() || optionOfCommand(command).isEmpty() ? allOptions(commands)
                                                                             : optionsWithValues(command, values);
    if (why.isEmpty())
        why = tr("the running instance of Quintaro could not carry it out");
    return what.isEmpty() ? why : what + QStringLiteral(": ") + why;
}

// Puts into words why the link failed. It reads the state the peer keeps, so it is meant to be
// called right after a failed send or receive on that same peer.
QString CommandLineArgumentsManager::unreachableInstanceLine(const QtLocalPeer &peer)
{
    switch (peer.linkFailure()) {
    case QtLocalPeer::LinkFailure::StillStarting:
        return tr("Quintaro is still starting; try again.");
    case QtLocalPeer::LinkFailure::NotAnswering: {
        // The process number is shown only when it is positive; otherwise the holder is unknown
        // and the sentence does without it.
        const qint64 holder = peer.lockHolderProcess();
        if (holder > 0)
            return tr("Another Quintaro (process %1) holds the lock but does not answer.").arg(holder);
        return tr("Another Quintaro holds the lock but does not answer.");
    }
    case QtLocalPeer::LinkFailure::NotRunning:
        return tr("Quintaro is not running.");
    case QtLocalPeer::LinkFailure::EndedBeforeReply:
        return tr("Quintaro ended before it answered.");
    case QtLocalPeer::LinkFailure::NoReply:
        return tr("Failed to receive data from running instance of Quintaro");
    // These two have no sentence of their own and fall to the general one below. As the switch has
    // no default, a compiler that checks enum switches can point out a newly added value.
    case QtLocalPeer::LinkFailure::None:
    case QtLocalPeer::LinkFailure::Unreachable:
        break;
    }
    return tr("Failed to connect to running instance of Quintaro");
}

// Sends the request, waits for the one reply and returns the exit code: 0 for done or for a
// printed list, 2 when the macro was canceled, 1 for every other outcome. Lists go to stdout and
// failures to stderr, so a script can read the JSON undisturbed.
int sendCommandsToRunningInstance(const QJsonArray &commands, QtLocalPeer *peer)
{
    const QByteArray json = QJsonDocument(commands).toJson(QJsonDocument::Indented);
    // The length ends at a zero byte or at the size of the array, whichever comes first. JSON text
    // escapes control characters, so the whole document is sent.
    const QString message = QString::fromUtf8(json.constData(), int(qstrnlen(json.constData(), uint(json.size()))));
    // A waited macro may run, and the questions about a launcher's files
    // may wait for the user, for as long as it takes.
    bool waitsWithoutLimit = false;
    for (const QJsonValue &value : commands) {
        const QJsonObject command = value.toObject();
        // A missing key reads as false, so one entry that waits is enough to lift the limit. "-w
        // -t A" keeps it, because menu entries have no wait flag.
        waitsWithoutLimit = waitsWithoutLimit || command.value(QStringLiteral("wait")).toBool()
            || command.value(QStringLiteral("command")).toString() == QLatin1String("openFiles");
    }

    // One socket serves both steps, as the reply comes back on the connection that carried the
    // request.
    QLocalSocket socket;
    if (!peer->sendMessage(socket, message, 5000)) {
        std::fprintf(stderr, "%s\n", CommandLineArgumentsManager::unreachableInstanceLine(*peer).toUtf8().constData());
        return 1;
    }
    QString reply;
    if (!peer->receiveReturnMessage(socket, reply, waitsWithoutLimit ? -1 : 30000)) {
        std::fprintf(stderr, "%s\n", CommandLineArgumentsManager::unreachableInstanceLine(*peer).toUtf8().constData());
        return 1;
    }
    if (reply == QLatin1String("done"))
        return 0;
    if (reply == QLatin1String("canceled"))
        return 2;
    // What follows the five characters of the prefix is passed on unchanged, written by length and
    // closed with a newline.
    if (reply.startsWith(QLatin1String("json:"))) {
        const QByteArray document = reply.mid(5).toUtf8();
        std::fwrite(document.constData(), 1, size_t(document.size()), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return 0;
    }
    // "fail", or any other reply: the user is told what failed.
    std::fprintf(stderr, "%s\n", CommandLineArgumentsManager::failureLine(commands, reply).toUtf8().constData());
    return 1;
}
