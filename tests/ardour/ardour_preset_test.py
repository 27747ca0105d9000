#!/usr/bin/env python3
"""The built VST3 and LV2 plug-ins in Debian's Ardour, run headless.

For each format, ardour7-lua runs ardour-session.lua twice, each run under a
time limit: first a new session with a track holding the plug-in, where every
factory preset is loaded through the plug-in's preset API (from controls set
away from its values), a plug-in is made with a preset's name, a preset is
added and loaded back, and the session is saved; then the saved session is
opened again and a short file exported from it. The controls must take the
presets' values at every step, the export must hold sound, and nothing may
hang.

Ardour sees only this build's plug-ins: HOME (with its configuration, cache,
~/.vst3 and ~/.lv2) is a scratch folder under --work, filled with links to the
built bundles and copies of the built .vstpreset files. Ardour's programs run
with the processor-feature mask ARDOUR_FPU_FLAGS below; a run that aborts or
ends with any other failure fails the test.
"""

import argparse
import json
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import wave

SAMPLE_RATE = 48000
EXPORT_SECONDS = 1
# Ardour's own export preset "WAV @ session-rate" (16-bit WAV).
EXPORT_PRESET_WAV = "75969a1c-3133-4694-864b-a1fa50e43348"
# A VST3 value comes back through the host's double and the plug-in's float.
VALUE_TOLERANCE = 1e-4
# Quieter than this, an exported file counts as silent (16-bit full scale 1).
SILENCE_PEAK = 1e-3
SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"
ARDOUR_LIBRARIES = "/usr/lib/ardour7"
# Ardour's processor-feature mask: flush-to-zero, denormals-are-zero, SSE,
# SSE2, AVX and FMA, without AVX-512F. On processors with AVX-512F, Ardour 7.3
# otherwise mixes with its AVX-512F routine, which writes past the end of its
# export buffer and aborts the program now and then; with this mask it uses its
# AVX routines.
ARDOUR_FPU_FLAGS = "95"

# The controls as both formats name them, by parameter id.
LABELS = {"isotope": "Isotope", "halflife": "Half-Life", "glow": "Glow",
          "intensity": "Intensity", "mix": "Mix", "mode": "Mode", "active": "Active"}
MODES = ["alpha", "beta", "gamma"]
# The VST3 shows the lever normalised (0, 0.5, 1); the LV2 port takes 0 to 2.
MODE_VALUE = {"VST3": lambda i: i / 2.0, "LV2": lambda i: float(i)}

USER_PRESET = "Orvandel Check"
USER_VALUES = {"isotope": 0.25, "halflife": 0.75, "glow": 0.125, "intensity": 0.875,
               "mix": 0.375, "mode": "alpha", "active": 1.0}


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
        return condition


def expected_controls(values, fmt):
    controls = {}
    for pid, value in values.items():
        if pid == "mode":
            controls[LABELS[pid]] = MODE_VALUE[fmt](MODES.index(value))
        else:
            controls[LABELS[pid]] = float(value)
    controls.setdefault(LABELS["active"], 1.0)
    return controls


def lua_table(controls):
    return "{ " + ", ".join('["%s"] = %r' % (k, v) for k, v in sorted(controls.items())) + " }"


def write_config(path, fields, presets, user_values):
    lines = ["return {"]
    for key, value in fields.items():
        lines.append('  %s = %s,' % (key, json.dumps(value) if isinstance(value, str) else repr(value)))
    lines.append("  presets = {")
    for label, controls in presets.items():
        lines.append('    ["%s"] = %s,' % (label, lua_table(controls)))
    lines.append("  },")
    lines.append("  user_values = %s," % lua_table(user_values))
    lines.append("}")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def run_lua(lua, config, env, timeout, log_path):
    """Runs one ardour7-lua session; returns (exit status or None on a hang, lines)."""
    with open(log_path, "w") as log:
        process = subprocess.Popen(["ardour7-lua", lua, config], stdout=subprocess.PIPE,
                                   stderr=log, env=env, text=True, start_new_session=True)
        try:
            output, _ = process.communicate(timeout=timeout)
            status = process.returncode
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            status = None
        log.write(output)
    return status, [line.split("\t") for line in output.splitlines()]


def last_step(lines):
    steps = [line[1] for line in lines if line[0] == "STEP"]
    return steps[-1] if steps else "(start)"


def value_blocks(lines):
    """The VALUE lines after each LOAD or CREATED line, by the label loaded."""
    blocks = []
    for line in lines:
        if line[0] in ("LOAD", "CREATED"):
            blocks.append((line[0], line[1], line[2] if len(line) > 2 else "", {}))
        elif line[0] == "VALUE" and blocks:
            blocks[-1][3][line[1]] = float(line[2])
    return blocks


def compare(failures, what, got, expected):
    for label, value in expected.items():
        if not failures.check(label in got, "%s: no control %s" % (what, label)):
            continue
        number = got[label]
        failures.check(math.isfinite(number) and abs(number - value) <= VALUE_TOLERANCE,
                       "%s: %s is %g, the preset has %g" % (what, label, number, value))


def check_export(failures, folder, fmt):
    files = [f for f in os.listdir(folder) if f.endswith(".wav")] if os.path.isdir(folder) else []
    if not failures.check(len(files) == 1, "%s: the export wrote %d WAV files" % (fmt, len(files))):
        return None
    try:
        with wave.open(os.path.join(folder, files[0])) as w:
            rate, width, frames = w.getframerate(), w.getsampwidth(), w.getnframes()
            data = w.readframes(frames)
    except (wave.Error, EOFError) as error:
        failures.check(False, "%s: the export is no WAV file (%s)" % (fmt, error))
        return None
    if not failures.check(width == 2, "%s: the export is %d-byte, not 16-bit" % (fmt, width)):
        return None
    failures.check(rate == SAMPLE_RATE and frames == SAMPLE_RATE * EXPORT_SECONDS,
                   "%s: the export has %d frames at %d Hz" % (fmt, frames, rate))
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    peak = max((abs(s) for s in samples), default=0) / 32768.0
    failures.check(peak > SILENCE_PEAK, "%s: the export is silent (peak %g)" % (fmt, peak))
    return peak


def prepare_home(work, args):
    home = os.path.join(work, "home")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "LV2_PATH", "VST3_PATH", "ARDOUR"))}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
               LV2_PATH=os.path.join(home, ".lv2"), ARDOUR_FPU_FLAGS=ARDOUR_FPU_FLAGS)
    vst3_dir = os.path.join(home, ".vst3")
    os.makedirs(vst3_dir)
    os.symlink(os.path.abspath(args.vst3), os.path.join(vst3_dir, os.path.basename(args.vst3.rstrip("/"))))
    shutil.copytree(args.vst3_presets, os.path.join(vst3_dir, "presets", "Kelvarro", "Orvandel"))
    os.makedirs(os.path.join(home, ".lv2"))
    os.symlink(os.path.abspath(args.lv2), os.path.join(home, ".lv2", os.path.basename(args.lv2.rstrip("/"))))
    return home, env


def scan_vst3(env, bundle, timeout):
    scanner_env = dict(env, LD_LIBRARY_PATH=ARDOUR_LIBRARIES)
    result = subprocess.run([SCANNER, "-f", bundle], env=scanner_env, capture_output=True, text=True,
                            timeout=timeout)
    return result.returncode


def run_format(fmt, plugin, args, env, work, factory, failures, report):
    session_dir = os.path.join(work, "session-" + fmt)
    export_dir = os.path.join(work, "export-" + fmt)
    presets = {p["displayName"]: expected_controls(p["values"], fmt) for p in factory}
    user_values = expected_controls(USER_VALUES, fmt)
    created_with = factory[1]["displayName"]
    fields = {"format": fmt, "plugin": plugin, "session_dir": session_dir, "session_name": "pedal",
              "export_dir": export_dir, "export_preset": EXPORT_PRESET_WAV,
              "export_samples": SAMPLE_RATE * EXPORT_SECONDS, "create_with_preset": created_with,
              "user_preset": USER_PRESET}

    saved_as = None
    for phase in ("new", "reload"):
        config = os.path.join(work, "%s-%s.lua" % (fmt, phase))
        write_config(config, dict(fields, phase=phase), presets, user_values)
        status, lines = run_lua(args.lua, config, env, args.timeout, os.path.join(work, "%s-%s.log" % (fmt, phase)))
        what = "%s %s session" % (fmt, phase)
        if not failures.check(status is not None, "%s: Ardour hangs at '%s' (killed after %d s)"
                              % (what, last_step(lines), args.timeout)):
            return
        done = any(line[0] == "DONE" for line in lines)
        if not failures.check(done and status == 0, "%s: the script stops at '%s' (exit status %s)"
                              % (what, last_step(lines), status)):
            return

        blocks = value_blocks(lines)
        if phase == "new":
            listed = [line[1] for line in lines if line[0] == "PRESET"]
            for label in presets:
                failures.check(label in listed, "%s: Ardour does not list the preset %s" % (what, label))
            loaded = [b for b in blocks if b[0] == "LOAD" and b[1] in presets]
            failures.check(len(loaded) >= len(presets), "%s: %d of %d presets loaded" % (what, len(loaded), len(presets)))
            for kind, label, ok, got in blocks:
                expected = user_values if label == USER_PRESET else presets.get(label)
                if kind == "LOAD":
                    failures.check(ok == "true", "%s: load_preset(%s) fails" % (what, label))
                compare(failures, "%s, %s %s" % (what, kind.lower(), label), got, expected)
            failures.check(any(b[0] == "CREATED" for b in blocks), "%s: no plug-in made with a preset" % what)
            failures.check(["SAVED", USER_PRESET, "true"] in lines, "%s: the added preset is not valid" % what)
            report.append("%s: %d presets listed, %d loads checked" % (fmt, len(listed), len(blocks)))
            for line in lines:
                if line[0] == "CONTROL" and line[2] == "Mode":
                    report.append("%s: Mode control in Ardour: range %s..%s, enumeration %s, integer steps %s, "
                                  "scale points '%s'" % (fmt, line[3], line[4], line[5], line[6],
                                                         line[8] if len(line) > 8 else ""))
            saved_as = loaded[-1][1] if loaded else None
        else:
            got = {line[1]: float(line[2]) for line in lines if line[0] == "VALUE"}
            if saved_as is not None:
                compare(failures, "%s, %s as saved" % (what, saved_as), got, presets[saved_as])
            failures.check(["EXPORT", "true"] in lines, "%s: the export fails" % what)
            peak = check_export(failures, export_dir, fmt)
            report.append("%s: the saved session reopens with %s; export peak %s"
                          % (fmt, saved_as, "%.3f" % peak if peak is not None else "-"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vst3", required=True, help="the built Orvandel.vst3 bundle")
    parser.add_argument("--vst3-presets", required=True, help="the built .vstpreset files")
    parser.add_argument("--lv2", required=True, help="the built Orvandel.lv2 bundle")
    parser.add_argument("--lv2-uri", required=True)
    parser.add_argument("--factory-presets", required=True, help="factory-presets.json")
    parser.add_argument("--lua", required=True, help="ardour-session.lua")
    parser.add_argument("--work", required=True, help="a scratch folder (emptied)")
    parser.add_argument("--timeout", type=int, default=120, help="seconds for one Ardour run")
    parser.add_argument("--formats", default="VST3,LV2")
    args = parser.parse_args()

    if shutil.which("ardour7-lua") is None or not os.path.exists(SCANNER):
        print("ardour7-lua or the VST3 scanner is missing: install Debian's 'ardour' "
              "(scripts/test.sh installs it), or leave out the tests labelled 'ardour'")
        return 1

    with open(args.factory_presets) as f:
        factory = json.load(f)["presets"]

    work = os.path.abspath(args.work)
    home, env = prepare_home(work, args)
    failures = Failures()
    report = []

    formats = args.formats.split(",")
    if "VST3" in formats:
        bundle = os.path.join(home, ".vst3", os.path.basename(args.vst3.rstrip("/")))
        failures.check(scan_vst3(env, bundle, args.timeout) == 0, "the VST3 scanner fails on the bundle")
        run_format("VST3", "Orvandel", args, env, work, factory, failures, report)
    if "LV2" in formats:
        run_format("LV2", args.lv2_uri, args, env, work, factory, failures, report)

    for line in report:
        print(line)
    for message in failures.messages:
        print("FAILED: " + message)
    print("logs: " + work)
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())
