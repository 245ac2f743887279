// A small application that publishes its own element tree on the AT-SPI bus,
// written from the protocol: a window with a caption, two buttons and, with
// "--groups N", N groups of five labels and five buttons each. Like GTK 4 it
// knows positions only relative to its window: it answers them so for
// whichever coordinate type is asked, and reads points so. It offers
// Collection (GetMatches) unless started with "--no-collection". Labels
// offer no Action: asking one for it prints "CRITICAL", as toolkits do.
// "--shadow LEFT,RIGHT,TOP,BOTTOM" draws the window as GTK 4 draws its own
// decorations with a shadow: undecorated by the window manager, inside a
// larger X window that says how much larger (_GTK_FRAME_EXTENTS); its
// positions are still relative to the window without the shadow.
//
// It reports on standard output, and takes commands on standard input:
//
//   move <x> <y>      moves the window
//   focus <name>      gives the object the focus (and says so on the bus)
//   remove <name>     removes the object from the tree (defunct, removed)
//   hide <name>       says that the object does not show, and answers its
//                     frame as before
//   unplace <name>    answers GTK's position of what is not on screen (the
//                     smallest int) for the object, and says that it shows
//   refuse <name>     answers the object's action from then on that it was
//                     not carried out ("refused <name>")
//   forget <name>     lists the object's action as before, and answers a
//                     request to do it as Qt answers for an action index that
//                     it no longer has, as an unknown method ("forgot <name>")
//   ping              nothing: all said before it has been said
//
// each answered with "ok <command>" once done, after the new geometry of
// every named object ("geometry <name> x y w h", screen coordinates).
// "pressed <name>" tells an action done.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <atspi/atspi-constants.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "fixturecommands.h"
#include "fixtureplacement.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Writes one line for the program that reads standard output. Every report of the fixture goes
// through here, so lines come out in the order in which things happened.
void report(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // A pipe is buffered in blocks: without the flush a reader that waits for "ready" or "ok ..."
    // would see nothing until the buffer filled.
    std::fflush(stdout);
}

// How AT-SPI names an object: the bus name of its application and the path within it, "(so)" on
// the wire. Tree::reference() makes them.
struct Reference
{
    QString service;
    QDBusObjectPath path;
};

// The answer to GetExtents, which travels as one structure "(iiii)" and not as four separate
// values.
struct Extents
{
    int x = 0, y = 0, width = 0, height = 0;
};

// One entry of the GetActions answer, "(sss)" on the wire.
struct ActionInfo
{
    QString name, description, keyBinding;
};

} // namespace

// These specialise a Qt template and have to stand at global scope, so the unnamed namespace is
// closed here and opened again below. The streaming operators then give each type its D-Bus form.
Q_DECLARE_METATYPE(Reference)
Q_DECLARE_METATYPE(QList<Reference>)
Q_DECLARE_METATYPE(Extents)
Q_DECLARE_METATYPE(ActionInfo)
Q_DECLARE_METATYPE(QList<ActionInfo>)

QDBusArgument &operator<<(QDBusArgument &argument, const Extents &e)
{
    // The order of streaming is the wire format: Qt derives the signature from what is written
    // between beginStructure and endStructure. Without the structure the four numbers would be
    // separate values, "iiii" instead of "(iiii)".
    argument.beginStructure();
    argument << e.x << e.y << e.width << e.height;
    argument.endStructure();
    return argument;
}

// Qt registers a type for D-Bus only with both directions, so each type has a reader that takes
// the fields in the order its writer puts them.
const QDBusArgument &operator>>(const QDBusArgument &argument, Extents &e)
{
    argument.beginStructure();
    argument >> e.x >> e.y >> e.width >> e.height;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ActionInfo &a)
{
    argument.beginStructure();
    // Name, description, key binding: all three are strings, so an exchanged order would still
    // have the right signature and go unnoticed on the bus.
    argument << a.name << a.description << a.keyBinding;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ActionInfo &a)
{
    argument.beginStructure();
    argument >> a.name >> a.description >> a.keyBinding;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const Reference &reference)
{
    argument.beginStructure();
    // The path has to stay a QDBusObjectPath: as a QString it would go out as "s" and the
    // signature would no longer be "(so)".
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Reference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

namespace {

const QString kAccessible = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString kApplication = QStringLiteral(ATSPI_DBUS_INTERFACE_APPLICATION);
const QString kComponent = QStringLiteral(ATSPI_DBUS_INTERFACE_COMPONENT);
const QString kAction = QStringLiteral(ATSPI_DBUS_INTERFACE_ACTION);
const QString kCollection = QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION);
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// All objects live below this path. main() registers the tree here with its sub-paths, so a path
// that add() makes needs no registration of its own.
const QString kBase = QStringLiteral("/org/a11y/atspi/accessible");

// One element of the published tree, and what the commands have changed about it. The flags alter
// only how it is answered for or drawn; its place in the tree is in `parent` and `children`, and
// Tree::m_nodes finds it by path.
struct Node
{
    QString name;
    int role = ATSPI_ROLE_PANEL;
    QRect frame;   // in the window
    Node *parent = nullptr;
    QList<Node *> children;
    QString path;
    bool focused = false;
    bool hidden = false;
    bool unplaced = false;
    bool refuses = false;
    bool forgets = false;

    // The frame told to those who ask for extents or position. An unplaced object keeps its true
    // size but has INT_MIN for x and y; drawing, hit tests and the reported geometry go on using
    // `frame`.
    QRect answeredFrame() const
    {
        return unplaced ? QRect(INT_MIN, INT_MIN, frame.width(), frame.height()) : frame;
    }
};

// Answers every request below kBase from the nodes, without a QObject for each element. An object
// has to be in m_nodes to be reachable by path, and in its parent's `children` to be listed, so
// add() and remove() change both.
class Tree : public QDBusVirtualObject
{
public:
    explicit Tree(bool collection) : m_collection(collection) {}

    // Adds an object at the end of its parent's children; without a parent it becomes the root, at
    // the fixed path where clients look for an application. The others are numbered in order of
    // creation: the frame is 1, the content 2, the caption 3, "Apply" 4, "Revert" 5 and "Group 0"
    // 6.
    Node *add(Node *parent, const QString &name, int role, const QRect &frame)
    {
        // Initialised by position, so a new field of Node has to go after these, or this list has
        // to change with it. `forgets` is not given and keeps its default.
        auto *node = new Node{name, role, frame, parent, {}, {}, false, false, false, false};
        // The serial only goes up, so the path of a removed object is not given to another and
        // goes on being answered as unknown.
        node->path = parent ? kBase + QLatin1Char('/') + QString::number(++m_serial) : QStringLiteral(ATSPI_DBUS_PATH_ROOT);
        if (parent)
            parent->children << node;
        m_nodes.insert(node->path, node);
        return node;
    }

    // Finds an object by its exact name, spaces included, or gives null. The hash has no set
    // order, so this relies on names being unique, as those that main() gives are. A removed
    // object is not found any more.
    Node *named(const QString &name) const
    {
        for (Node *node : m_nodes) {
            if (node->name == name)
                return node;
        }
        return nullptr;
    }

    QList<Node *> nodes() const { return m_nodes.values(); }
    void setConnection(const QDBusConnection &connection) { m_connection = connection; }

    // Sends an event in the AT-SPI form: kind, two numbers (the second is 0 here), a variant and a
    // map of properties. It comes from the object's own path, which is how a listener knows whom
    // it concerns. setConnection() has to come first.
    void signal(Node *node, const QString &member, const QString &kind, int detail1, const QVariant &data)
    {
        QDBusMessage message = QDBusMessage::createSignal(node->path, QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT), member);
        message << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(data)) << QVariantMap();
        m_connection.send(message);
    }

    // Moves the focus within the tree, for the command and for GrabFocus alike; the focus of the
    // real window is not touched. The object that had it is told off before the new one is
    // announced, so a listener does not see two focused at once.
    void focus(Node *node)
    {
        for (Node *other : m_nodes) {
            if (other->focused && other != node) {
                other->focused = false;
                signal(other, QStringLiteral("StateChanged"), QStringLiteral("focused"), 0, 0);
            }
        }
        node->focused = true;
        signal(node, QStringLiteral("StateChanged"), QStringLiteral("focused"), 1, 0);
    }

    // Takes an object out of the tree and announces it. The root has no parent to be taken from
    // and is left alone.
    void remove(Node *node)
    {
        if (!node->parent)
            return;
        // Taken before the removal, because ChildrenChanged tells the index the child had;
        // afterwards it would be -1.
        const int index = node->parent->children.indexOf(node);
        node->parent->children.removeAt(index);
        m_nodes.remove(node->path);
        // The node is out of the tree but still allocated: both signals read its path. By the time
        // they go out, a listener that asks the object back is already told that it is unknown.
        signal(node, QStringLiteral("StateChanged"), QStringLiteral("defunct"), 1, 0);
        signal(node->parent, QStringLiteral("ChildrenChanged"), QStringLiteral("remove"), index,
               QVariant::fromValue(reference(node)));
    }

    QString introspect(const QString &) const override { return QString(); }

    // The one entrance for requests from the bus. It finds the object by path, turns a property
    // request into interface and name, checks that the object offers the interface, and then asks
    // propertyOf() or answer(). It returns true in each case, since it has sent the reply or the
    // error itself and Qt must not add another.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        Node *node = m_nodes.value(message.path());
        QString interface = message.interface();
        QString member = message.member();
        QVariantList arguments = message.arguments();
        if (!node) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                                     message.path()));
            return true;
        }
        // Properties are their interface's requests.
        const bool property = interface == kProperties;
        // Get carries the interface and the property as arguments. Get("org.a11y.atspi.Action",
        // "NActions") becomes that interface with the member NActions, so the check below applies
        // to properties as it does to methods: a label asked for NActions is reported too.
        if (property && !arguments.isEmpty()) {
            interface = arguments.takeFirst().toString();
            member = arguments.isEmpty() ? QStringLiteral("GetAll") : arguments.first().toString();
        }
        if (!offers(node).contains(interface)) {
            // A test can look for this line to find a client that asks without having looked at
            // GetInterfaces first. The error reply alone would be seen only by the client.
            report(QStringLiteral("CRITICAL asked %1.%2 of %3").arg(interface, member, node->name));
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                     interface));
            return true;
        }
        QVariantList reply;
        if (property) {
            const QVariant value = propertyOf(node, interface, member);
            // propertyOf() gives an invalid QVariant for a name it does not know, while a known
            // property with an empty value is still valid and is answered.
            if (!value.isValid()) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                         member));
                return true;
            }
            // A property's value travels inside a variant, whatever its type. Without the
            // QDBusVariant it would go out bare, and the reply's signature would differ from the
            // "v" that Get promises.
            reply << QVariant::fromValue(QDBusVariant(value));
        } else if (!answer(node, interface, member, arguments, reply)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     member));
            return true;
        }
        // Sent only after answer() has returned, so what an action reports on standard output is
        // written before the client gets its reply.
        connection.send(message.createReply(reply));
        return true;
    }

private:
    // Makes the reference for an object, and AT-SPI's null path for none. Callers count on that
    // for the root's parent, for a child index out of range and for a point that hits nothing.
    Reference reference(const Node *node) const
    {
        if (!node)
            return {m_connection.baseService(), QDBusObjectPath(QStringLiteral(ATSPI_DBUS_PATH_NULL))};
        return {m_connection.baseService(), QDBusObjectPath(node->path)};
    }

    // The interfaces of an object by its role. The same list answers GetInterfaces, guards
    // handleMessage() and serves the rules of GetMatches, so what is announced and what is
    // accepted cannot drift apart.
    QStringList offers(const Node *node) const
    {
        QStringList list{kAccessible};
        // The application is no area on the screen, so it offers no Component and a request for
        // its extents is refused.
        if (node->role == ATSPI_ROLE_APPLICATION)
            list << kApplication;
        else
            list << kComponent;
        if (node->role == ATSPI_ROLE_PUSH_BUTTON)
            list << kAction;
        if (m_collection)
            list << kCollection;
        return list;
    }

    // The readable properties of each interface. handleMessage() has already checked that the
    // object offers the interface, so here only the name can be unknown.
    QVariant propertyOf(const Node *node, const QString &interface, const QString &name) const
    {
        if (interface == kAccessible) {
            if (name == QLatin1String("Name"))
                return node->name;
            if (name == QLatin1String("Description"))
                return QString();
            if (name == QLatin1String("Parent"))
                return QVariant::fromValue(reference(node->parent));
            if (name == QLatin1String("ChildCount"))
                return node->children.size();
            if (name == QLatin1String("Locale"))
                return QStringLiteral("C");
            if (name == QLatin1String("AccessibleId"))
                return QString();
        } else if (interface == kApplication) {
            if (name == QLatin1String("ToolkitName"))
                return QStringLiteral("fixture");
            if (name == QLatin1String("Version"))
                return QStringLiteral("1");
            if (name == QLatin1String("AtspiVersion"))
                return QStringLiteral("2.1");
            if (name == QLatin1String("Id"))
                return 0;
        } else if (interface == kAction && name == QLatin1String("NActions")) {
            // Matches the single "click" that GetActions lists; the two have to change together.
            return 1;
        }
        return {};
    }

    // The object's states as AT-SPI sends them: a set of 64 bits in two 32-bit words, the low one
    // first. State 35, say, would be bit 3 of the second word.
    QList<uint> statesOf(const Node *node) const
    {
        // The shifts are done in 64 bits, since shifting an int by 32 or more is undefined.
        quint64 bits = (quint64(1) << ATSPI_STATE_ENABLED) | (quint64(1) << ATSPI_STATE_SENSITIVE);
        // Only hiding takes these away. An unplaced object keeps them, which makes it one that
        // claims to show and yet has no usable position.
        if (!node->hidden)
            bits |= (quint64(1) << ATSPI_STATE_VISIBLE) | (quint64(1) << ATSPI_STATE_SHOWING);
        if (node->role == ATSPI_ROLE_PUSH_BUTTON)
            bits |= quint64(1) << ATSPI_STATE_FOCUSABLE;
        if (node->focused)
            bits |= quint64(1) << ATSPI_STATE_FOCUSED;
        return {uint(bits & 0xffffffffu), uint(bits >> 32)};
    }

    QList<Reference> references(const QList<Node *> &nodes) const
    {
        QList<Reference> list;
        for (const Node *n : nodes)
            list << reference(n);
        return list;
    }

    // Carries out a method and appends its results to `reply`. False means that there is no such
    // method, which handleMessage() turns into UnknownMethod; what was put into `reply` is then
    // not sent.
    bool answer(Node *node, const QString &interface, const QString &member, const QVariantList &arguments,
                QVariantList &reply)
    {
        if (interface == kAccessible) {
            if (member == QLatin1String("GetChildren"))
                reply << QVariant::fromValue(references(node->children));
            else if (member == QLatin1String("GetChildAtIndex"))
                reply << QVariant::fromValue(reference(node->children.value(arguments.value(0).toInt())));
            else if (member == QLatin1String("GetRole"))
                reply << uint(node->role);
            else if (member == QLatin1String("GetRoleName"))
                reply << QStringLiteral("role %1").arg(node->role);
            else if (member == QLatin1String("GetState"))
                reply << QVariant::fromValue(statesOf(node));
            else if (member == QLatin1String("GetInterfaces"))
                reply << offers(node);
            else if (member == QLatin1String("GetIndexInParent"))
                reply << (node->parent ? node->parent->children.indexOf(node) : -1);
            else if (member == QLatin1String("GetAttributes"))
                reply << QVariant::fromValue(QMap<QString, QString>());
            else if (member == QLatin1String("GetApplication"))
                reply << QVariant::fromValue(reference(m_nodes.value(QStringLiteral(ATSPI_DBUS_PATH_ROOT))));
            else
                return false;
            return true;
        }
        if (interface == kComponent) {
            // Whatever coordinates are asked for, the window's.
            if (member == QLatin1String("GetExtents")) {
                // The coordinate type in the arguments is deliberately not looked at. With the
                // window at 600,400 "Apply" still answers 10,40,120,40, and a client has to add
                // the window's place itself.
                const QRect frame = node->answeredFrame();
                reply << QVariant::fromValue(Extents{frame.x(), frame.y(), frame.width(), frame.height()});
            } else if (member == QLatin1String("GetPosition")) {
                // Two separate integers, unlike GetExtents with its one structure.
                reply << node->answeredFrame().x() << node->answeredFrame().y();
            } else if (member == QLatin1String("GetSize")) {
                reply << node->frame.width() << node->frame.height();
            } else if (member == QLatin1String("Contains")) {
                reply << node->frame.contains(arguments.value(0).toInt(), arguments.value(1).toInt());
            } else if (member == QLatin1String("GetAccessibleAtPoint")) {
                // Looks only at the direct children and takes the first whose frame holds the
                // point, in the order they were added. A client that wants the innermost object
                // has to go on asking the one it gets: at 20,50 the frame answers "Content", and
                // that answers "Apply".
                const QPoint p(arguments.value(0).toInt(), arguments.value(1).toInt());
                Node *hit = nullptr;
                for (Node *child : node->children) {
                    if (!hit && child->frame.contains(p))
                        hit = child;
                }
                reply << QVariant::fromValue(reference(hit));
            } else if (member == QLatin1String("GrabFocus")) {
                focus(node);
                reply << true;
            } else {
                return false;
            }
            return true;
        }
        if (interface == kAction) {
            if (member == QLatin1String("GetActions")) {
                reply << QVariant::fromValue(
                    QList<ActionInfo>{{QStringLiteral("click"), QStringLiteral("Clicks the button"), QString()}});
            } else if (member == QLatin1String("DoAction")) {
                // Tested before `refuses`, so an object that was told both is answered as one that
                // forgot. Returning false gives the UnknownMethod error, while GetActions goes on
                // listing the action.
                if (node->forgets) {
                    report(QStringLiteral("forgot ") + node->name);
                    return false;
                }
                report((node->refuses ? QStringLiteral("refused ") : QStringLiteral("pressed ")) + node->name);
                // A refusal is an ordinary reply with false in it and not a D-Bus error, so a
                // client has to read the value to notice it.
                reply << !node->refuses;
            } else if (member == QLatin1String("GetName")) {
                reply << QStringLiteral("click");
            } else if (member == QLatin1String("GetDescription")) {
                reply << QStringLiteral("Clicks the button");
            } else {
                return false;
            }
            return true;
        }
        // The arguments are the rule, the sort order, the greatest count and whether to go below
        // the direct children. The fourth is read here, so a call with fewer is answered as an
        // unknown method.
        if (interface == kCollection && member == QLatin1String("GetMatches") && arguments.size() >= 4) {
            QList<Node *> found;
            matches(node, arguments.at(0).value<QDBusArgument>(), arguments.at(2).toInt(), arguments.at(3).toBool(), found);
            reply << QVariant::fromValue(references(found));
            return true;
        }
        return false;
    }

    // A set of bits given as 32-bit words against the object's own.
    static bool bitsMatch(const QList<int> &wanted, const QList<uint> &have, int how)
    {
        // Say states 1 and 3 are wanted, the word 0b1010, and the object has 0b0010. They share a
        // bit, so `any` holds; not all wanted bits are there, so `all` fails; and `none` fails
        // because of the shared one.
        bool any = false, all = true, none = true;
        for (int word = 0; word < wanted.size(); ++word) {
            const uint w = uint(wanted.at(word));
            // A word that the object does not have counts as zero, so wanted bits beyond its end
            // are missing and not an error.
            const uint h = word < have.size() ? have.at(word) : 0;
            any = any || (w & h);
            all = all && (w & h) == w;
            none = none && !(w & h);
        }
        // A rule that wants nothing must not exclude anything. `all` and `none` come out true by
        // themselves then, but `any` would be false, which is why MATCH_ANY asks for this as well.
        bool empty = true;
        for (int w : wanted)
            empty = empty && !w;
        switch (how) {
        case ATSPI_Collection_MATCH_ANY: return empty || any;
        case ATSPI_Collection_MATCH_NONE: return none;
        case ATSPI_Collection_MATCH_EMPTY: return empty ? true : all;
        default: return all;
        }
    }

    // Collects the objects below `node` that fit the rule, each parent before its children; `node`
    // itself is not tested. A count of 0 or less sets no limit.
    void matches(Node *node, const QDBusArgument &ruleArgument, int count, bool traverse, QList<Node *> &found)
    {
        QList<int> states, roles;
        int stateMatch = 0, attributeMatch = 0, roleMatch = 0, interfaceMatch = 0;
        QMap<QString, QString> attributes;
        QStringList interfaces;
        bool invert = false;
        // The rule can be read only from front to back, so every field is taken out in the order
        // of the protocol, "(aiia{ss}iaiiasib)". Leaving one out would shift all that follow.
        ruleArgument.beginStructure();
        ruleArgument >> states >> stateMatch >> attributes >> attributeMatch >> roles >> roleMatch >> interfaces
            >> interfaceMatch >> invert;
        ruleArgument.endStructure();
        const auto fits = [&](Node *n) {
            // Roles are compared as a set of 128 bits in four words, so that bitsMatch() serves
            // for them too. Role 43 would be bit 11 of word 1, as 43 / 32 is 1 and 43 % 32 is 11.
            // A role outside the range sets no bit.
            QList<uint> roleBits = {0, 0, 0, 0};
            if (n->role >= 0 && n->role < 128)
                roleBits[n->role / 32] |= 1u << (n->role % 32);
            bool ok = bitsMatch(states, statesOf(n), stateMatch) && bitsMatch(roles, roleBits, roleMatch);
            const QStringList have = offers(n);
            int shared = 0;
            for (const QString &i : interfaces)
                shared += have.contains(i) ? 1 : 0;
            if (!interfaces.isEmpty()) {
                // The interfaces are names and not bits, so they are counted. Of two asked for, a
                // label that has one gives `shared` 1: enough for ANY, too many for NONE and too
                // few for ALL.
                ok = ok
                    && (interfaceMatch == ATSPI_Collection_MATCH_ANY    ? shared > 0
                        : interfaceMatch == ATSPI_Collection_MATCH_NONE ? shared == 0
                                                                        : shared == interfaces.size());
            }
            // With `invert` the result is turned round as a whole, after all criteria have been
            // joined, and not criterion by criterion.
            return ok != invert;
        };
        // A std::function, because the lambda calls itself by this name and so needs a declared
        // type.
        std::function<void(Node *)> visit = [&](Node *parent) {
            for (Node *child : parent->children) {
                // Tested before each child, so once the count is reached inside a branch the
                // callers further up stop as well.
                if (count > 0 && found.size() >= count)
                    return;
                if (fits(child))
                    found << child;
                // Goes on below a child that did not fit too: a button is found although the panel
                // around it is not a match.
                if (traverse)
                    visit(child);
            }
        };
        visit(node);
    }

    bool m_collection;
    // Not connected until main() calls setConnection(). References and signals need it, since it
    // supplies the bus name they carry.
    QDBusConnection m_connection{QString()};
    QHash<QString, Node *> m_nodes;
    int m_serial = 0;
};

// The window: each object drawn where the tree says it is, within the
// shadow.
class FixtureWindow : public QWidget
{
public:
    // Set by main() once the tree exists; until then only the background is drawn.
    Tree *tree = nullptr;
    QMargins shadow;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(60, 60, 60));
        // From here on the painter's origin is the corner of the window without the shadow, so the
        // frames of the nodes can be used as they are.
        painter.translate(shadow.left(), shadow.top());
        // With 20 left, 10 top, 20 right and 30 bottom a window of 460x160 leaves 420x120 at
        // 20,10. The painter has already moved there, so the rectangle is taken back to 0,0.
        painter.fillRect(rect().marginsRemoved(shadow).translated(-shadow.left(), -shadow.top()), QColor(230, 230, 230));
        if (!tree)
            return;
        for (Node *node : tree->nodes()) {
            // What is hidden is not drawn, so the picture agrees with the states that the bus
            // tells, while the frame is still answered.
            if (node->hidden)
                continue;
            if (node->role == ATSPI_ROLE_PUSH_BUTTON) {
                painter.fillRect(node->frame, QColor(120, 160, 220));
                painter.drawText(node->frame, Qt::AlignCenter, node->name);
            } else if (node->role == ATSPI_ROLE_LABEL) {
                painter.drawText(node->frame, Qt::AlignLeft | Qt::AlignVCenter, node->name);
            }
        }
    }
};

// The address in the environment goes first, so a test can give the fixture a bus of its own;
// otherwise the session bus is asked, for ten seconds at most. If what comes back leads to no bus,
// main() notices when it connects.
QString accessibilityBusAddress()
{
    const QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

// Tells the window manager the shadow, as GTK does.
void setFrameExtents(WId window, const QMargins &shadow)
{
    // A connection of its own, closed again below, which also sends the request off. Without a
    // display nothing is set.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Left, right, top, bottom is the order of the property and differs from that of QMargins. For
    // format 32 Xlib expects an array of long, even where a long has 64 bits.
    const long extents[4] = {shadow.left(), shadow.right(), shadow.top(), shadow.bottom()};
    XChangeProperty(display, ::Window(window), XInternAtom(display, "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(extents), 4);
    XCloseDisplay(display);
}

} // namespace

// Builds the tree first, then publishes it, then shows the window, and says "ready" last. A
// failure to reach the bus or to be embedded is reported and ends the program with 1.
int main(int argc, char **argv)
{
    // "--class NAME" names the application (its window class) otherwise.
    for (int i = 1; i + 1 < argc; ++i) {
        // Read from argv, because the name has to be set before QApplication exists, and its
        // arguments() is not available until then.
        if (qstrcmp(argv[i], "--class") == 0)
            QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[i + 1]));
    }
    QApplication application(argc, argv);
    // Without registration Qt cannot marshal these types and the replies that hold them could not
    // be sent, so this comes before the first message.
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    qDBusRegisterMetaType<Extents>();
    qDBusRegisterMetaType<ActionInfo>();
    qDBusRegisterMetaType<QList<ActionInfo>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QStringList arguments = application.arguments();
    const int groupsAt = arguments.indexOf(QStringLiteral("--groups"));
    // Index 0 is the program and a missing option gives -1, hence the test for more than 0. What
    // is not a number counts as 0 groups.
    const int groups = groupsAt > 0 && groupsAt + 1 < arguments.size() ? qBound(0, arguments.at(groupsAt + 1).toInt(), 1000) : 0;
    const bool collection = !arguments.contains(QStringLiteral("--no-collection"));
    const int shadowAt = arguments.indexOf(QStringLiteral("--shadow"));
    const QStringList sides = shadowAt > 0 && shadowAt + 1 < arguments.size()
        ? arguments.at(shadowAt + 1).split(QLatin1Char(','))
        : QStringList();

    FixtureWindow window;
    window.setWindowTitle(QStringLiteral("Relative Fixture"));
    // The size without the shadow. Three groups make 240: the first starts at 100, each takes 40,
    // and the last ends at 220.
    const QSize size(420, 120 + 40 * groups);
    if (sides.size() == 4) {
        // QMargins takes left, top, right, bottom while the option gives left, right, top, bottom,
        // hence the indices 0, 2, 1, 3. Each side is kept between 0 and 100.
        window.shadow = QMargins(qBound(0, sides.at(0).toInt(), 100), qBound(0, sides.at(2).toInt(), 100),
                                 qBound(0, sides.at(1).toInt(), 100), qBound(0, sides.at(3).toInt(), 100));
        window.setWindowFlag(Qt::FramelessWindowHint);
    }
    window.resize(size.grownBy(window.shadow));
    Tree tree(collection);
    window.tree = &tree;
    Node *app = tree.add(nullptr, QStringLiteral("AtspiFixture"), ATSPI_ROLE_APPLICATION, QRect());
    Node *frame = tree.add(app, window.windowTitle(), ATSPI_ROLE_FRAME, QRect(QPoint(0, 0), size));
    Node *content = tree.add(frame, QStringLiteral("Content"), ATSPI_ROLE_PANEL, QRect(QPoint(0, 0), size));
    tree.add(content, QStringLiteral("Caption"), ATSPI_ROLE_LABEL, QRect(10, 10, 200, 20));
    tree.add(content, QStringLiteral("Apply"), ATSPI_ROLE_PUSH_BUTTON, QRect(10, 40, 120, 40));
    tree.add(content, QStringLiteral("Revert"), ATSPI_ROLE_PUSH_BUTTON, QRect(150, 40, 120, 40));
    for (int g = 0; g < groups; ++g) {
        const QRect area(0, 100 + 40 * g, size.width(), 40);
        Node *group = tree.add(content, QStringLiteral("Group %1").arg(g), ATSPI_ROLE_PANEL, area);
        for (int i = 0; i < 10; ++i) {
            // Labels and buttons take turns, and i / 2 numbers each kind by itself: in group 0, i
            // = 2 is "Label 0.1" at x 80 and i = 3 is "Button 0.1" at x 120. The last ends at 398,
            // within the width of 420.
            const bool button = i % 2;
            tree.add(group, QStringLiteral("%1 %2.%3").arg(button ? "Button" : "Label").arg(g).arg(i / 2),
                     button ? ATSPI_ROLE_PUSH_BUTTON : ATSPI_ROLE_LABEL, QRect(area.x() + 40 * i, area.y(), 38, 36));
        }
    }

    const QString address = accessibilityBusAddress();
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
    if (!bus.isConnected()) {
        report(QStringLiteral("error no accessibility bus"));
        return 1;
    }
    // Before the Embed call, so that the objects are there and carry the right bus name as soon as
    // anyone follows the reference it gives out.
    tree.setConnection(bus);
    bus.registerVirtualObject(kBase, &tree, QDBusConnection::SubPath);
    QDBusMessage embed = QDBusMessage::createMethodCall(QStringLiteral(ATSPI_DBUS_NAME_REGISTRY),
                                                        QStringLiteral(ATSPI_DBUS_PATH_ROOT),
                                                        QStringLiteral(ATSPI_DBUS_INTERFACE_SOCKET),
                                                        QStringLiteral("Embed"));
    // Hands the registry the root of this application, which is how it comes to be listed among
    // the accessible applications.
    embed << QVariant::fromValue(Reference{bus.baseService(), QDBusObjectPath(QStringLiteral(ATSPI_DBUS_PATH_ROOT))});
    const QDBusMessage embedded = bus.call(embed, QDBus::Block, 10000);
    if (embedded.type() != QDBusMessage::ReplyMessage) {
        report(QStringLiteral("error ") + embedded.errorMessage());
        return 1;
    }

    const auto reportGeometry = [&] {
        // The frames count from the window without the shadow, so its left and top are added to
        // the corner of the X window. At 600,400 without a shadow "Apply" is reported at 610,440.
        const QPoint origin = window.geometry().topLeft() + QPoint(window.shadow.left(), window.shadow.top());
        for (Node *node : tree.nodes()) {
            if (node->role == ATSPI_ROLE_PUSH_BUTTON || node->role == ATSPI_ROLE_LABEL)
                report(QStringLiteral("geometry %1 %2 %3 %4 %5")
                           .arg(QString(node->name).replace(QLatin1Char(' '), QLatin1Char('_')))
                           .arg(node->frame.x() + origin.x()).arg(node->frame.y() + origin.y())
                           .arg(node->frame.width()).arg(node->frame.height()));
        }
    };
    window.move(600, 400);
    // Set before the window is shown, so that the window manager finds it when the window appears.
    // winId() creates the X window if there is none yet.
    if (!window.shadow.isNull())
        setFrameExtents(window.winId(), window.shadow);
    window.show();

    takeCommands([&](const QString &line) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // Everything after the first space, as names may contain spaces: "focus Button 0.1" looks
        // for "Button 0.1". For move and ping it finds nothing, and they do not use it.
        Node *named = tree.named(line.section(QLatin1Char(' '), 1));
        if (parts.size() == 3 && parts.at(0) == QLatin1String("move")) {
            window.move(parts.at(1).toInt(), parts.at(2).toInt());
        } else if (parts.at(0) == QLatin1String("focus") && named) {
            tree.focus(named);
        } else if (line == QLatin1String("ping")) {
        } else if (parts.at(0) == QLatin1String("remove") && named) {
            tree.remove(named);
            window.update();
        } else if (parts.at(0) == QLatin1String("hide") && named) {
            named->hidden = true;
            window.update();
        } else if (parts.at(0) == QLatin1String("unplace") && named) {
            // Needs no repaint: the drawing uses the true frame, and only the answers on the bus
            // change.
            named->unplaced = true;
        } else if (parts.at(0) == QLatin1String("refuse") && named) {
            named->refuses = true;
        } else if (parts.at(0) == QLatin1String("forget") && named) {
            named->forgets = true;
        } else {
            // A known command with a name that is not in the tree ends here too. No "ok" follows,
            // so a test that waits for it gets its timeout and not a false success.
            report(QStringLiteral("unknown ") + line);
            return;
        }
        // Answered once the change has reached the bus and the window is
        // where it stays.
        QTimer::singleShot(200, [&, line] {
            whenPlaced([&, line] {
                reportGeometry();
                report(QStringLiteral("ok ") + line);
            });
        });
    });
    // The same order as for a command: the frames first, then the word that
    // AccessibleFixtureProcess::start() waits for.
    QTimer::singleShot(300, [&] {
        whenPlaced([&] {
            reportGeometry();
            report(QStringLiteral("ready"));
        });
    });
    return application.exec();
}
