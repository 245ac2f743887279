#!/usr/bin/env python3
"""The first start of quintaro to its first window, beside a bare Qt widget
program on the same display. Run by hand:

    bench/core/startup.py [--build build] [--rounds 15] [--idle-ms 3000]
                          [--title "Menu Editor"] [--baseline other/quintaro]
                          [--without-translations]

Starts its own Xvfb (no window manager), then runs quintaro and
bench_bare_window alternately (which goes first alternates too), each with a
fresh home, through bench_first_window: the time from the start of the
process to its first top-level window mapped on the screen, and its resident
memory and processor time (user and system) after it has been idle. With a
fresh home quintaro's first window is the menu editor of the first launch,
which start-up opens 350 ms after it began. A baseline (another build of
quintaro) runs in the same rounds, and so does quintaro with the preference
"Automatically find translations" off in its fresh home with
--without-translations. Prints the medians, their ratios, what quintaro wrote
on standard error, and the load of the machine before and after.
"""

import argparse
import configparser
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as display:
        number = display.readline().strip()
    if not number:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number


def fresh_home_environment(display, home):
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "QT_QPA_PLATFORM": "xcb",
    })
    return env


def write_preferences(env, preferences):
    """Writes preferences where quintaro keeps them (QSettings' INI file)."""
    folder = os.path.join(env["XDG_CONFIG_HOME"], "nordwell")
    os.makedirs(folder)
    store = configparser.ConfigParser()
    store.optionxform = str
    store["General"] = preferences
    with open(os.path.join(folder, "quintaro.conf"), "w") as file:
        store.write(file, space_around_delimiters=False)


def run_once(waiter, program, preferences, display, idle_ms, title):
    home = tempfile.mkdtemp(prefix="startup-home-")
    try:
        env = fresh_home_environment(display, home)
        if preferences:
            write_preferences(env, preferences)
        result = subprocess.run([waiter, "--idle-ms", str(idle_ms), "--title", title, program],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    numbers, _, window = result.stdout.strip().partition(" window=")
    fields = dict(item.split("=", 1) for item in numbers.split())
    if result.returncode != 0 or "first_window_ms" not in fields:
        sys.exit("%s: %s" % (program, result.stderr.strip()))
    return (float(fields["first_window_ms"]), int(fields["rss_kb"]) / 1024.0, float(fields["cpu_ms"]), window,
            result.stderr.splitlines())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--idle-ms", type=int, default=3000)
    parser.add_argument("--baseline", help="another quintaro to measure in the same rounds, e.g. an earlier build")
    parser.add_argument("--title", default="",
                        help="wait for quintaro's first window whose title begins with this, e.g. \"Menu Editor\"")
    parser.add_argument("--without-translations", action="store_true",
                        help="also run quintaro with \"Automatically find translations\" off")
    parser.add_argument("--show-stderr", action="store_true", help="print what quintaro wrote in its first run")
    options = parser.parse_args()

    waiter = os.path.join(options.build, "bench", "core", "bench_first_window")
    quintaro = os.path.join(options.build, "app", "quintaro")
    # name: (program, preferences written into its fresh home)
    programs = {
        "quintaro": (quintaro, {}),
        "bare Qt window": (os.path.join(options.build, "bench", "core", "bench_bare_window"), {}),
    }
    if options.without_translations:
        programs["no translations"] = (quintaro, {"automaticallyFindTranslations": "false"})
    if options.baseline:
        programs["baseline"] = (options.baseline, {})
    for path in [waiter] + [program for program, _ in programs.values()]:
        if not os.access(path, os.X_OK):
            sys.exit("not built: " + path)

    load_before = os.getloadavg()
    server, display = start_xvfb()
    times = {name: [] for name in programs}
    memory = {name: [] for name in programs}
    cpu = {name: [] for name in programs}
    stderr_lines = []
    try:
        order = list(programs)
        for round_number in range(options.rounds):
            for name in (order if round_number % 2 == 0 else list(reversed(order))):
                title = options.title if name != "bare Qt window" else ""
                first_window, rss, cpu_ms, title, lines = run_once(waiter, *programs[name], display,
                                                                   options.idle_ms, title)
                times[name].append(first_window)
                memory[name].append(rss)
                cpu[name].append(cpu_ms)
                if name == "quintaro":
                    if not stderr_lines:
                        stderr_lines = lines
                    stderr_count = len(lines)
                    quintaro_window = title
            print("round %d: %s" % (round_number + 1, ", ".join(
                "%s %.0f ms %.1f MB cpu %.0f ms" % (name, times[name][-1], memory[name][-1], cpu[name][-1])
                for name in order)), flush=True)
    finally:
        server.terminate()
        server.wait()
    load_after = os.getloadavg()

    bare = "bare Qt window"
    print()
    for name in programs:
        print("%-15s first window: median %7.1f ms (min %.1f, max %.1f); idle RSS median %.1f MB; "
              "CPU median %.0f ms" % (name, statistics.median(times[name]), min(times[name]), max(times[name]),
                                      statistics.median(memory[name]), statistics.median(cpu[name])))
    for name in programs:
        if name != bare:
            print("ratio %s / bare: first window %.2f x (goal 1.25), idle memory %.2f x (goal 1.2), CPU %.2f x"
                  % (name, statistics.median(times[name]) / statistics.median(times[bare]),
                     statistics.median(memory[name]) / statistics.median(memory[bare]),
                     statistics.median(cpu[name]) / statistics.median(cpu[bare])))
    if "no translations" in programs:
        print("quintaro with / without translations: idle memory %.2f x (goal 1.1), CPU %.2f x"
              % (statistics.median(memory["quintaro"]) / statistics.median(memory["no translations"]),
                 statistics.median(cpu["quintaro"]) / statistics.median(cpu["no translations"])))
    print("quintaro's first window: \"%s\"" % quintaro_window)
    print("quintaro wrote %d lines on standard error in its last run" % stderr_count)
    if options.show_stderr:
        print("\n".join("  | " + line for line in stderr_lines))
    print("load average (1, 5, 15 min) before: %.2f %.2f %.2f, after: %.2f %.2f %.2f; %d cores"
          % (load_before + load_after + (os.cpu_count(),)))


if __name__ == "__main__":
    main()
