#pragma once

// Fixture desktops with other applications' accessibility trees, under
// tests/data/desktops, for tests that record, find and act on elements.
//
// A desktop file has the JSON form that SimulatedDesktop::loadJson reads
// (screens, applications with their element trees, window order; see
// simulateddesktop.h), and two keys of its own that describe a changed
// desktop as a base and its changes:
//
//   {"base": "notes.json",              file in the same folder, loaded first
//    "edits": [                          applied in order after everything else
//       {"insert": {"parent": "id", "index": 0, "element": {element}}},
//       {"remove": "id"},
//       {"set": {"id": "id", "attribute": "AXTitle", "value": json value}},
//       {"unset": {"id": "id", "attribute": "AXDescription"}},
//       {"move": {"id": "id", "by": [dx, dy]}},
//       {"terminate": pid}
//    ], ...other desktop keys}
//
// Element ids are unique within a desktop; the applications of notes.json
// are Notes (pid 301, "com.example.Notes": a Save dialog over the main
// window, a menu bar), Mail (302, on the second screen, with untitled
// look-alike toolbar buttons) and notepad (303, no bundle identifier).

#include "platform.h"
#include "simulateddesktop.h"
#include "testdata.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

inline bool applyDesktopEdits(SimulatedDesktop &desktop, const QJsonArray &edits, QString *error)
{
    for (const QJsonValue &value : edits) {
        const QJsonObject edit = value.toObject();
        bool done = false;
        if (edit.contains("insert")) {
            const QJsonObject o = edit.value("insert").toObject();
            done = desktop.insertElement(o.value("parent").toString(), o.value("index").toInt(-1),
                                         o.value("element").toObject()) != nullptr;
        } else if (edit.contains("remove")) {
            done = desktop.removeElement(edit.value("remove").toString());
        } else if (edit.contains("set")) {
            const QJsonObject o = edit.value("set").toObject();
            done = desktop.setElementAttribute(o.value("id").toString(), o.value("attribute").toString(),
                                               o.value("value"));
        } else if (edit.contains("unset")) {
            const QJsonObject o = edit.value("unset").toObject();
            done = desktop.setElementAttribute(o.value("id").toString(), o.value("attribute").toString(),
                                               QJsonValue(QJsonValue::Undefined));
        } else if (edit.contains("move")) {
            const QJsonObject o = edit.value("move").toObject();
            const QJsonArray by = o.value("by").toArray();
            done = desktop.moveElement(o.value("id").toString(), QPointF(by.at(0).toDouble(), by.at(1).toDouble()));
        } else if (edit.contains("terminate")) {
            desktop.terminateApplicationNow(edit.value("terminate").toInt());
            done = true;
        }
        if (!done) {
            if (error)
                *error = "edit failed: " + QString::fromUtf8(QJsonDocument(edit).toJson(QJsonDocument::Compact));
            return false;
        }
    }
    return true;
}

// Loads a desktop file, its base first.
inline bool loadAccessibilityDesktop(SimulatedDesktop &desktop, const QString &path, QString *error,
                                     int depth = 0)
{
    QFile file(path);
    if (depth > 8 || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    QJsonParseError parseError;
    QJsonObject object = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = path + ": " + parseError.errorString();
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (object.contains("base")
        && !loadAccessibilityDesktop(desktop, folder + "/" + object.take("base").toString(), error, depth + 1))
        return false;
    const QJsonArray edits = object.take("edits").toArray();
    desktop.loadJson(object, folder);
    return applyDesktopEdits(desktop, edits, error);
}

// A test on fixture desktops. Every desktop is checked before it goes: each
// element reference taken was given back, none was released twice, and no
// accessibility call came from another thread. A test may move on to a fresh
// desktop (a changed fixture) with startDesktop(); what it recorded is data
// and survives the change.
class AccessibilityDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override { startDesktop(); }
    void TearDown() override { finishDesktop(); }

    SimulatedDesktop &desktop() { return *m_desktop; }

    // Replaces the desktop by a fresh, empty one, installed as the backend.
    void startDesktop()
    {
        finishDesktop();
        m_desktop = std::make_unique<SimulatedDesktop>();
        setPlatformBackend(m_desktop.get());
    }

    // Loads tests/data/desktops/<name> into the current desktop.
    void loadDesktopFile(const QString &name)
    {
        QString error;
        ASSERT_TRUE(loadAccessibilityDesktop(*m_desktop, testDataPath("desktops/" + name), &error))
            << qPrintable(error);
    }

    // Loads a plain desktop file from tests/data (for example "platform/elements.json").
    void loadDesktop(const QString &relativePath)
    {
        QString error;
        ASSERT_TRUE(m_desktop->loadFixture(testDataPath(relativePath), &error)) << qPrintable(error);
    }

private:
    void finishDesktop()
    {
        if (!m_desktop)
            return;
        QCoreApplication::processEvents();
        EXPECT_EQ(m_desktop->liveElementReferences(), 0) << "element references leaked";
        EXPECT_EQ(m_desktop->overReleasedElements(), 0) << "element references released too often";
        EXPECT_EQ(m_desktop->offMainThreadAccessibilityCalls(), 0);
        setPlatformBackend(nullptr);
        m_desktop.reset();
    }

    std::unique_ptr<SimulatedDesktop> m_desktop;
};
