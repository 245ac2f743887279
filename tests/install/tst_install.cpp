// The installed files of this build, put in place by `cmake --install` into
// a temporary DESTDIR and packaged by `cpack -G DEB`, checked with the tools
// a desktop and a distribution use on them.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The code stays -1 unless the program ended normally, so comparing it with 0 also catches a
// program that couldn't start, crashed or ran too long.
struct Result
{
    int code = -1;
    QString output;
};

// Runs a program to its end (both output channels together).
Result run(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment = {},
           const QString &folder = QString())
{
    QProcess process;
    // Starts from the test's own environment, so PATH and the like stay available; an entry of the
    // map replaces a variable of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Result result;
    // The limit is ten minutes, in milliseconds. An empty program name, which tool() returns for a
    // missing tool, also ends here as a failed start, and the output then names the error for the
    // caller's message.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) {
        result.output = program + ": " + process.errorString() + "\n" + QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.code = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Searches PATH and returns an empty string if the tool is absent, so a caller can fail with a
// helpful message or choose another way.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// Turns a path of the list below into the real one. mid(3) keeps the slash: with the library
// folder "lib/x86_64-linux-gnu", "lib/libtactrelapi.so" becomes
// "lib/x86_64-linux-gnu/libtactrelapi.so". Paths that don't begin with "lib/" come back unchanged.
QString installedPath(const char *file)
{
    const QString path = QLatin1String(file);
    return path.startsWith("lib/") ? QStringLiteral(QUINTARO_LIBDIR) + path.mid(3) : path;
}

// A file that can't be opened reads as an empty text, so the checks for expected content fail on
// it without a separate test.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The files every installation holds, relative to the prefix; "lib" stands
// for the library folder.
const char *const installedFiles[] = {
    "bin/quintaro",
    "share/applications/quintaro.desktop",
    "share/mime/packages/quintaro.xml",
    "share/icons/hicolor/16x16/apps/quintaro.png",
    "share/icons/hicolor/24x24/apps/quintaro.png",
    "share/icons/hicolor/32x32/apps/quintaro.png",
    "share/icons/hicolor/48x48/apps/quintaro.png",
    "share/icons/hicolor/64x64/apps/quintaro.png",
    "share/icons/hicolor/128x128/apps/quintaro.png",
    "share/icons/hicolor/256x256/apps/quintaro.png",
    "share/icons/hicolor/scalable/apps/quintaro.svg",
    "share/quintaro/Built-in Macros",
    "include/tactrelapi.h",
    "include/tactrelapiqt.h",
    "lib/libtactrelapi.so",
    "lib/libtactrelapi.so.1",
    "lib/libtactrelapi.so.1.0.0",
    "lib/pkgconfig/tactrelapi.pc",
    "lib/cmake/tactrelapi/tactrelapiConfig.cmake",
    "lib/cmake/tactrelapi/tactrelapiConfigVersion.cmake",
    "lib/cmake/tactrelapi/tactrelapiTargets.cmake",
};

// The installation is made once for the suite and shared by its tests. They must leave the
// installed files as they are; adding to them, as the MIME test does, disturbs no other test.
class InstallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to hold before the install: an invalid temporary folder has an empty path, and with
        // an empty DESTDIR the files would go to the real /usr.
        ASSERT_TRUE(destination.isValid());
        // DESTDIR is put in front of the prefix when files are copied, while the files themselves
        // are still made for /usr. This is how a distribution stages a package.
        const Result installed = run(QStringLiteral(QUINTARO_CMAKE),
                                     {"--install", QStringLiteral(QUINTARO_BUILD_DIR), "--prefix", "/usr"},
                                     {{"DESTDIR", destination.path()}});
        ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
    }

    static QString prefix() { return destination.path() + "/usr"; }
    static QString libraries() { return prefix() + "/" QUINTARO_LIBDIR; }

    // Builds and runs the client, which prints the library's version.
    static void expectClientRuns(const QString &program, const QMap<QString, QString> &environment = {})
    {
        // The client returns 1 for an empty version, so code 0 means that the library was loaded
        // and gave one. The caller passes whatever environment the program needs to find the
        // library.
        const Result client = run(program, {}, environment);
        EXPECT_EQ(client.code, 0) << client.output.toStdString();
        EXPECT_TRUE(client.output.startsWith("tactrelapi ")) << client.output.toStdString();
    }

    // Static, so that the folder outlives each single test; it is removed when the program ends.
    static QTemporaryDir destination;
};

QTemporaryDir InstallTest::destination;

TEST_F(InstallTest, PutsEveryFileInPlace)
{
    for (const char *file : installedFiles) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(QFileInfo::exists(prefix() + '/' + installedPath(file)));
    }
    // The loop above would accept a plain file of this name too, so the folder is checked once
    // more as a folder.
    EXPECT_TRUE(QFileInfo(prefix() + "/share/quintaro/Built-in Macros").isDir());
    // Runs the program from the staged tree, which shows that it starts there and not just that it
    // was copied.
    const Result version = run(prefix() + "/bin/quintaro", {"--version"});
    EXPECT_EQ(version.code, 0) << version.output.toStdString();
    EXPECT_TRUE(version.output.contains("Quintaro " QUINTARO_VERSION)) << version.output.toStdString();
}

TEST_F(InstallTest, DesktopEntryIsValidAndNamesTheProjectType)
{
    const QString entry = prefix() + "/share/applications/quintaro.desktop";
    const QString validator = tool("desktop-file-validate");
    // A missing validator fails the test instead of skipping it, so a machine without the tool
    // can't report success.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    const Result validated = run(validator, {entry});
    EXPECT_EQ(validated.code, 0) << validated.output.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_TRUE(validated.output.trimmed().isEmpty()) << validated.output.toStdString();

    const QString text = readText(entry);
    // The line breaks at both ends make these whole-line matches: "Icon=quintaro.png", for one,
    // would not pass for "Icon=quintaro".
    EXPECT_TRUE(text.contains("\nExec=quintaro --launcher %F\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nIcon=quintaro\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nMimeType=application/x-quintaro-project;\n")) << text.toStdString();
}

TEST_F(InstallTest, ProjectFilesAreAMimeType)
{
    const QString package = prefix() + "/share/mime/packages/quintaro.xml";
    // xmllint is optional here, since Qt's own reader below can also tell whether the XML is well
    // formed.
    if (const QString xmllint = tool("xmllint"); !xmllint.isEmpty()) {
        const Result checked = run(xmllint, {"--noout", package});
        EXPECT_EQ(checked.code, 0) << checked.output.toStdString();
    } else {
        // atEnd() also turns true on a parse error, so the loop ends on broken XML and hasError()
        // tells the two endings apart.
        QXmlStreamReader reader(readText(package));
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    }

    // The shared MIME database built from the installed package knows the
    // type by its file name.
    const QString updater = tool("update-mime-database");
    ASSERT_FALSE(updater.isEmpty()) << "update-mime-database (shared-mime-info) is not installed";
    // Writes its results into the staged share/mime folder, from which the next checks read them.
    const Result updated = run(updater, {prefix() + "/share/mime"});
    ASSERT_EQ(updated.code, 0) << updated.output.toStdString();
    const QString globs = readText(prefix() + "/share/mime/globs2");
    // A line of globs2 holds weight, type and pattern, as in
    // "50:application/x-quintaro-project:*.qnproj", with an optional "cs" flag for case-sensitive
    // patterns. The multiline option lets ^ and $ match at each line rather than only at the ends
    // of the file.
    EXPECT_TRUE(globs.contains(QRegularExpression("^\\d+:application/x-quintaro-project:\\*\\.qnproj(:cs)?$",
                                                  QRegularExpression::MultilineOption)))
        << globs.toStdString();
    EXPECT_TRUE(QFileInfo::exists(prefix() + "/share/mime/application/x-quintaro-project.xml"));
}

TEST_F(InstallTest, ClientBuildsThroughPkgConfig)
{
    // PKG_CONFIG_LIBDIR replaces the default search path, so a copy of the library installed on
    // the system can't be picked up instead. The sysroot is put in front of the paths in the
    // answer: /usr/include comes out as the temporary folder followed by /usr/include, which the
    // check below expects.
    const QMap<QString, QString> environment = {{"PKG_CONFIG_LIBDIR", libraries() + "/pkgconfig"},
                                                {"PKG_CONFIG_SYSROOT_DIR", destination.path()}};
    const Result flags = run(tool("pkg-config"), {"--cflags", "--libs", "tactrelapi"}, environment);
    ASSERT_EQ(flags.code, 0) << flags.output.toStdString();
    EXPECT_TRUE(flags.output.contains("-I" + prefix() + "/include")) << flags.output.toStdString();
    EXPECT_TRUE(flags.output.contains("-ltactrelapi")) << flags.output.toStdString();

    QTemporaryDir build;
    const QString program = build.filePath("tactrelclient");
    QStringList arguments{QStringLiteral(QUINTARO_CLIENT_SOURCE "/tactrelclient.c"), "-o", program};
    // The flags follow the source file because linkers resolve libraries in the order of the
    // command line. Splitting at white space also drops the final line break, but it needs paths
    // without spaces.
    arguments += flags.output.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    const Result compiled = run(QStringLiteral(QUINTARO_C_COMPILER), arguments);
    ASSERT_EQ(compiled.code, 0) << compiled.output.toStdString();
    // The -L flag helps only while linking. The library isn't in a folder that the loader searches
    // by itself, so the run needs the path again.
    expectClientRuns(program, {{"LD_LIBRARY_PATH", libraries()}});
}

TEST_F(InstallTest, ClientBuildsThroughFindPackage)
{
    QTemporaryDir build;
    // Takes the other route to the library, through its CMake package files. CMAKE_PREFIX_PATH
    // leads the search to the staged tree, and the build goes to a folder of its own, so the
    // client's sources stay untouched.
    const Result configured = run(QStringLiteral(QUINTARO_CMAKE),
                                  {"-S", QStringLiteral(QUINTARO_CLIENT_SOURCE), "-B", build.path(), "-G",
                                   QStringLiteral(QUINTARO_CMAKE_GENERATOR), "-DCMAKE_PREFIX_PATH=" + prefix(),
                                   "-DCMAKE_C_COMPILER=" QUINTARO_C_COMPILER});
    ASSERT_EQ(configured.code, 0) << configured.output.toStdString();
    // Configuring could also succeed with a copy found elsewhere on the system; the reported
    // folder proves that the staged one was used.
    EXPECT_TRUE(configured.output.contains("tactrelapi found in " + libraries() + "/cmake/tactrelapi"))
        << configured.output.toStdString();
    const Result built = run(QStringLiteral(QUINTARO_CMAKE), {"--build", build.path()});
    ASSERT_EQ(built.code, 0) << built.output.toStdString();
    // The build tree's program finds the library through its run path.
    expectClientRuns(build.filePath("tactrelclient"));
}

// The packages `cpack -G DEB` makes of this build, unpacked once.
class DebianPackages : public ::testing::Test
{
protected:
    // What the tests need to know of one package, read once in SetUpTestSuite and then looked up
    // by package name. The paths have the form "./usr/bin/quintaro", without a slash at the end of
    // folders.
    struct Package
    {
        QString file;
        QStringList paths;
        QString fields;
        qint64 fileBytes = 0;   // of its regular files
    };

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(output.isValid());
        const Result packed = run(QStringLiteral(QUINTARO_CPACK),
                                  {"-G", "DEB", "-B", output.path(), "--config",
                                   QStringLiteral(QUINTARO_BUILD_DIR "/CPackConfig.cmake")},
                                  {}, QStringLiteral(QUINTARO_BUILD_DIR));
        ASSERT_EQ(packed.code, 0) << packed.output.toStdString();
        // The underscore after the name keeps one package's pattern from matching another's file,
        // and exactly one match is required, so a package that is missing or built twice stops the
        // setup.
        for (const char *name : {"quintaro", "libtactrelapi1", "libtactrelapi-dev"}) {
            const QStringList debs = QDir(output.path()).entryList(
                {QLatin1String(name) + "_" QUINTARO_VERSION "_*.deb"}, QDir::Files);
            ASSERT_EQ(debs.size(), 1) << name << "\n" << packed.output.toStdString();
            Package &package = packages[QLatin1String(name)];
            package.file = output.filePath(debs.first());
            const Result listed = run(tool("dpkg-deb"), {"-c", package.file});
            ASSERT_EQ(listed.code, 0) << listed.output.toStdString();
            for (const QString &line : listed.output.split('\n', Qt::SkipEmptyParts)) {
                // A line lists mode, owner, size, date, time and path, so the path begins at field
                // 5 and runs to the end, which keeps the space in "Built-in Macros". For a link,
                // the part from " -> " on is its target and is cut off. Folders then lose their
                // final slash, except the root "./", whose two characters stay.
                const QString path = line.section(QRegularExpression("\\s+"), 5).section(" -> ", 0, 0);
                package.paths << (path.endsWith('/') && path.size() > 2 ? path.chopped(1) : path);
                // The mode of a regular file begins with a dash, that of a link with l and of a
                // folder with d, so only real file contents are added up. Field 2 is the size in
                // bytes.
                if (line.startsWith('-'))
                    package.fileBytes += line.section(QRegularExpression("\\s+"), 2, 2).toLongLong();
            }
            const Result fields = run(tool("dpkg-deb"), {"-f", package.file});
            ASSERT_EQ(fields.code, 0) << fields.output.toStdString();
            package.fields = fields.output;
        }
        // Together with the loop above this rules out a fourth package that nobody expects.
        ASSERT_EQ(QDir(output.path()).entryList({"*.deb"}, QDir::Files).size(), 3);
    }

    // Reads one line of the control data: "Version: 1.0" gives "1.0". An unknown package or field
    // gives an empty string. The name goes into the pattern unescaped, so it must not hold
    // characters that are special there.
    static QString field(const QString &package, const QString &name)
    {
        const QRegularExpression line("^" + name + ": (.*)$", QRegularExpression::MultilineOption);
        return line.match(packages.value(package).fields).captured(1);
    }

    // Filled by SetUpTestSuite and only read by the tests. The folder has to last as long as the
    // suite, because later tests unpack the package files again.
    static QTemporaryDir output;
    static QMap<QString, Package> packages;
};

QTemporaryDir DebianPackages::output;
QMap<QString, DebianPackages::Package> DebianPackages::packages;

TEST_F(DebianPackages, SplitTheInstalledFilesIntoProgramLibraryAndDevelopmentFiles)
{
    // Where each installed file goes; "lib" stands for the library folder.
    const QMap<QString, QString> owner = {
        {"include/", "libtactrelapi-dev"},
        {"lib/libtactrelapi.so.1", "libtactrelapi1"},
        {"lib/libtactrelapi.so", "libtactrelapi-dev"},
        {"lib/pkgconfig/", "libtactrelapi-dev"},
        {"lib/cmake/", "libtactrelapi-dev"},
    };
    for (const char *file : installedFiles) {
        SCOPED_TRACE(file);
        QString expected = "quintaro";
        // The map is walked in key order and the last match wins, so a longer prefix overrides a
        // shorter one. "lib/libtactrelapi.so.1.0.0" first matches "lib/libtactrelapi.so" and gets
        // the development package, then "lib/libtactrelapi.so.1" and ends with the library
        // package. "bin/quintaro" matches nothing and stays with the program.
        for (auto it = owner.begin(); it != owner.end(); ++it)
            if (QLatin1String(file).startsWith(it.key()))
                expected = it.value();
        // Asks all packages, not just the expected one, so a file shipped twice fails as surely as
        // one left out. Two packages with the same file couldn't be installed together.
        for (auto it = packages.begin(); it != packages.end(); ++it)
            EXPECT_EQ(it->paths.contains("./usr/" + installedPath(file)), it.key() == expected) << it.key().toStdString();
    }
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(field(it.key(), "Version"), QStringLiteral(QUINTARO_VERSION));
        for (const QString &path : qAsConst(it->paths))
            EXPECT_TRUE(path == "./" || path == "./usr" || path.startsWith("./usr/")) << path.toStdString();
        // The loop above lets "./usr/local" through because it begins with "./usr/", so it is
        // excluded here.
        EXPECT_TRUE(it->paths.filter("/usr/local").isEmpty());
        EXPECT_TRUE(it->paths.contains("./usr/share/doc/" + it.key() + "/copyright"));
    }
    // The library sits in the multiarch folder.
    EXPECT_TRUE(QStringLiteral(QUINTARO_LIBDIR).startsWith("lib/") && QStringLiteral(QUINTARO_LIBDIR).count('/') == 1)
        << QUINTARO_LIBDIR;
}

// Each package declares the size of what it installs: its files, a link
// as a link (not as the file it points to), and little for each folder.
TEST_F(DebianPackages, DeclareTheSizeOfWhatTheyInstall)
{
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Installed-Size counts units of 1024 bytes. A missing field reads as 0 and fails the
        // lower bound as soon as the package holds any file content.
        const qint64 declared = field(it.key(), "Installed-Size").toLongLong();
        EXPECT_GE(declared * 1024, it->fileBytes);
        // Allows one unit for each path, enough for rounding each file up and for folders and
        // links. With 5000 bytes in 6 paths, the bytes round up to 5 units and the limit is 11.
        // Counting a large library again for each of its links would exceed it.
        EXPECT_LE(declared, (it->fileBytes + 1023) / 1024 + it->paths.size());
    }
}

TEST_F(DebianPackages, DependOnTheLinkedLibrariesAndOnEachOther)
{
    // From the libraries the binaries link, with their versions, and what is
    // loaded or run at run time: the SQLite driver plugin, the library
    // itself, the desktop's opener.
    const struct {
        const char *package;
        const char *field;
        // Pieces of text that the field must contain, in any order. One ending in "(>=" demands a
        // minimum version without fixing which, one with "(=" ties the package to this very
        // version, and a bare name leaves the version open.
        QStringList contains;
    } cases[] = {
        {"quintaro", "Depends", {"libc6 (>=", "libqt5core5a (>=", "libqt5widgets5 (>=", "librtmidi", "libx11-6"}},
        {"quintaro", "Recommends", {"libtactrelapi1 (= " QUINTARO_VERSION ")", "xdg-utils"}},
        {"libtactrelapi1", "Depends", {"libc6 (>=", "libqt5core5a (>=", "libqt5network5 (>=", "libqt5sql5 (>=",
                                       "zlib1g (>=", "libqt5sql5-sqlite"}},
        {"libtactrelapi-dev", "Depends", {"libtactrelapi1 (= " QUINTARO_VERSION ")"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.package) + " " + c.field);
        // A field that is absent comes back empty, so each expected dependency is then reported as
        // a failure.
        const QString value = field(c.package, c.field);
        for (const QString &dependency : c.contains)
            EXPECT_TRUE(value.contains(dependency)) << value.toStdString();
    }
}

TEST_F(DebianPackages, ShipStrippedBinariesThatLintianAccepts)
{
    // Both packages are unpacked into the same folder, which gives the tree that installing them
    // together would give, without touching the system.
    QTemporaryDir unpacked;
    for (const char *name : {"quintaro", "libtactrelapi1"}) {
        const Result extracted = run(tool("dpkg-deb"), {"-x", packages.value(name).file, unpacked.path()});
        ASSERT_EQ(extracted.code, 0) << extracted.output.toStdString();
    }
    for (const QString &binary : {unpacked.filePath("usr/bin/quintaro"),
                                  unpacked.filePath("usr/" + installedPath("lib/libtactrelapi.so.1.0.0"))}) {
        SCOPED_TRACE(binary.toStdString());
        // The wide format keeps each section on one line. Stripping removes .symtab but leaves
        // .dynsym, which dynamic linking needs and which neither search text matches.
        const Result sections = run(tool("readelf"), {"-S", "-W", binary});
        ASSERT_EQ(sections.code, 0) << sections.output.toStdString();
        EXPECT_FALSE(sections.output.contains(".symtab")) << "not stripped";
        EXPECT_FALSE(sections.output.contains(".debug_")) << "carries debug information";
    }

    const QString lintian = tool("lintian");
    ASSERT_FALSE(lintian.isEmpty()) << "lintian is not installed";
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Ignores the configuration of the user who runs the test, so results don't differ between
        // machines. Only errors change the exit code; warnings are tolerated.
        const Result checked = run(lintian, {"--no-cfg", "--fail-on", "error", it->file});
        EXPECT_EQ(checked.code, 0) << checked.output.toStdString();
    }
}

TEST_F(DebianPackages, WriteThePackagesPrefixIntoThePkgConfigFile)
{
    QTemporaryDir unpacked;
    const Result extracted = run(tool("dpkg-deb"), {"-x", packages.value("libtactrelapi-dev").file, unpacked.path()});
    ASSERT_EQ(extracted.code, 0) << extracted.output.toStdString();
    // The line break is part of the match, so "/usr/local" would fail, as would a temporary build
    // path written into the file.
    EXPECT_TRUE(readText(unpacked.filePath("usr/" QUINTARO_LIBDIR "/pkgconfig/tactrelapi.pc")).startsWith("prefix=/usr\n"));
}

} // namespace
