/*
 * Fills a project with made-up menus and macros for the serialization benchmark and instantiates
 * the registrar templates for the types it is made of. The contents follow from loop counters and
 * constants alone, so repeated runs build the same tree. The lists and the map hold plain
 * pointers, while ownership runs through QObject parents, so destroying the project frees the
 * whole tree. The project should come in empty: a second call would replace the menus under their
 * names but append the macros again.
 */
#include "benchmodel.h"

#include "nwmetatyperegistrar.h"

#include <QPainter>

// Explicit instantiation defines the members of each template here, static ones included, without
// any other code having to use them. The first seven lines are for the QObject classes, the other
// five for the containers that those hold by value.
template class NWMetaTypeObjectRegistrar<BenchClickAction>;
template class NWMetaTypeObjectRegistrar<BenchButton>;
template class NWMetaTypeObjectRegistrar<BenchMenu>;
template class NWMetaTypeObjectRegistrar<BenchOptions>;
template class NWMetaTypeObjectRegistrar<BenchAction>;
template class NWMetaTypeObjectRegistrar<BenchMacro>;
template class NWMetaTypeObjectRegistrar<BenchProject>;
template class NWMetaTypeRegistrar<BenchClickActionList>;
template class NWMetaTypeRegistrar<BenchButtonList>;
template class NWMetaTypeRegistrar<BenchMenuMap>;
template class NWMetaTypeRegistrar<BenchActionList>;
template class NWMetaTypeRegistrar<BenchMacroList>;

namespace {

// Needs a running QGuiApplication, as pixmaps do. The number changes both the fill and the slope
// of the lines, so the icons differ. Number 19 gives the colour (228, 90, 105); above 40 the blue
// part would fall below 0.
QPixmap iconNumber(int number)
{
    QPixmap pixmap(256, 256);
    pixmap.fill(QColor(number * 12 % 256, 90, 200 - number * 5));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    for (int i = 0; i < 256; i += 8)
        painter.drawLine(0, i, i, 255 - number);
    return pixmap;
}

} // namespace

void fillBenchProject(BenchProject &project)
{
    project.uuid = QStringLiteral("{6f1c2b5e-0a7d-4c8e-9b1a-3d2e4f5a6b7c}");
    int embedded = 0;
    for (int m = 0; m < 200; ++m) {
        auto *menu = new BenchMenu(&project);
        menu->menuName = QStringLiteral("Menu %1").arg(m);
        menu->shape = m % 10;
        menu->primaryColor = QColor(84, 80, 80, 236);
        menu->secondaryColor = QColor(84, 80, 80, 236);
        menu->invokeKeystrokes = QStringList{QStringLiteral("Cmd+Shift+[%1]").arg(m % 50)};
        menu->desktopIconLastPosition = QPointF(40.5 + m, 300.25);
        for (int b = 0; b < 16; ++b) {
            auto *button = new BenchButton(&project);
            button->label = QStringLiteral("Button %1/%2").arg(m).arg(b);
            button->backgroundColor = QColor(10 * b, 80, 80, 236);
            button->textColor = QColor(240, 240, 240);
            button->iconPath = QStringLiteral("icons/button%1.png").arg(b);
            // Only the first button of each of the first 20 menus gets an icon. Its path is
            // cleared, so a button has either a path or an embedded image.
            if (b == 0 && embedded < 20) {
                button->embeddedIcon = NWEmbeddedImage(iconNumber(embedded++));
                button->iconPath.clear();
            }
            for (int c = 0; c < 4; ++c) {
                auto *click = new BenchClickAction(&project);
                click->actionType = c;
                // The remainder keeps the name among the 100 macros made below: menu 199, button
                // 15, action 3 give 217 % 100, so "Macro 17".
                click->macroPath = QStringList{QStringLiteral("@project"), QStringLiteral("Folder"),
                                               QStringLiteral("Macro %1").arg((m + b + c) % 100)};
                // Points to the next menu, and from the last one back to "Menu 0".
                click->menuNames = QStringList{QStringLiteral("Menu %1").arg((m + 1) % 200)};
                button->clickActions.append(click);
            }
            menu->menuItems.append(button);
        }
        project.menus.insert(menu->menuName, menu);
    }
    for (int i = 0; i < 100; ++i) {
        auto *macro = new BenchMacro(&project);
        macro->name = QStringLiteral("Macro %1").arg(i);
        for (int a = 0; a < 20; ++a) {
            auto *action = new BenchAction(&project);
            action->name = a % 2 ? QStringLiteral("performKeystroke") : QStringLiteral("pause");
            action->failureAction = a % 3;
            // The parent is the action, not the project, so the options go when their action does.
            action->options = new BenchOptions(action);
            action->options->options = {{QStringLiteral("keystroke"), QStringLiteral("Cmd+C")},
                                        {QStringLiteral("pauseTime"), 250 + a},
                                        {QStringLiteral("color"), QColor(0, 0, 255)},
                                        {QStringLiteral("targetName"), QStringLiteral("Finder, front window")}};
            macro->actions.append(action);
        }
        project.macros.append(macro);
    }
}

#include "moc_benchmodel.cpp"
