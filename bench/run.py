#!/usr/bin/python3
"""The export benchmark; bench/run starts it. See bench/README.md.

Times our export (the real PushButton7_Click, headless, and the command line
`tessaply export`), psd-tools, ImageMagick and the floor (engine decode + bare
TurboJPEG) on the same generated documents, each as whole processes: wall time,
CPU time and peak memory (max RSS), the median of several runs.
"""
import hashlib
import io
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

from PIL import Image

import pillow_png

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
BUILD = os.environ.get("BENCH_BUILD_DIR", os.path.join(ROOT, "build-bench"))
OUT = os.path.join(BENCH, "out")
DOCS = os.path.join(OUT, "documents")
RUNS = os.path.join(OUT, "runs")
BIN = os.path.join(BUILD, "bin")

# Runs of each job: ours, the floor and the JPG peers (the goal run) get REPS; the
# peers' BMP and PSD runs, the slowest and least telling, get PEER_REPS.
REPS = int(os.environ.get("BENCH_REPS", "3"))
PEER_REPS = int(os.environ.get("BENCH_PEER_REPS", "1"))
FORMATS = os.environ.get("BENCH_FORMATS", "jpg bmp psd png webp").split()
PEERS = os.environ.get("BENCH_PEERS", "psd-tools imagemagick").split()
# glibc tunables for our processes only (ours and the floor), e.g. "glibc.malloc.hugetlb=1",
# to try how an allocation change would pay before making it in the code.
OURS_TUNABLES = os.environ.get("BENCH_OURS_GLIBC_TUNABLES", "")
KEEP_OUTPUT = os.environ.get("BENCH_KEEP_OUTPUT", "") not in ("", "0")
# The huge document's runs: made once (a minute or two), exported once by each tool.
HUGE = os.environ.get("BENCH_HUGE", "1") not in ("", "0")

DOCUMENT_NAMES = ["poster_4k.psd", "painting_16.psd", "print_cmyk.psd"]
# Sprites, panels and shadows, mostly transparent, as games and interfaces have them. The PNG
# and WebP runs take it with the others; the JPG, BMP and PSD runs keep to the three above.
ASSET_DOCUMENT = "assets_4k.psd"
# The WebP runs: a painting and the assets.
WEBP_DOCUMENTS = ["poster_4k.psd", ASSET_DOCUMENT]
# Fill layers and pixel layers, each with its effects: the render-fx line's document alone.
EFFECTS_DOCUMENT = "effects_4k.psd"
GENERATOR_SOURCES = ["art.cpp", "art.h", "make_documents.cpp", "descriptor.h", "effect_blocks.cpp",
                     "effect_blocks.h", "tagged_blocks.cpp", "tagged_blocks.h"]
# The real ImageMagick, whatever a convert earlier on PATH may be.
CONVERT = "/usr/bin/convert-im6.q16"
TARGETS = ["bench-make-documents", "bench-export", "bench-floor", "bench-decode", "tessaply"]
TOOLS = ("psd-tools", "imagemagick", "floor")  # what ours is compared with
# The window offers no PNG or WebP: there the command line is ours, at its default -j.
CLI_FORMATS = ("jpg", "psd", "png", "webp")
CLI_ONLY = ("png", "webp")
# 20000 x 16000 pixels in three layers, each 1.2 GiB decoded; over 1 GiB of file. psd-tools
# gets an address-space limit and a time limit on it, so that the machine lives through its try.
HUGE_DOCUMENT = "huge_20k.psb"
HUGE_LAYER_MIB = 20000 * 16000 * 4 / 2**20
HUGE_PEER_LIMIT_GIB = int(os.environ.get("BENCH_HUGE_PEER_GIB", "8"))
HUGE_PEER_SECONDS = int(os.environ.get("BENCH_HUGE_PEER_SECONDS", "1200"))
# The documents rendered whole (--composite-only) against psd-tools' renderer: those it
# renders (it fails on print_cmyk.psd: "unrecognized image mode").
RENDER_DOCUMENTS = ("poster_4k.psd", "painting_16.psd", "assets_4k.psd")
# One document alone, with -j 1 and -j 2: both cores on the layers of one document.
SINGLE_DOCUMENT = "poster_4k.psd"
# The parallel run: copies of one document under names of their own, exported with -j 1 and -j 2.
JOBS_DOCUMENT = "painting_16.psd"
JOBS_COPIES = 4
# A few seconds a run, and the ratio of two runs moves most with the machine's other work:
# more runs, and the ratio of each pair run one right after the other.
JOBS_REPS = max(REPS, 5)


def say(text):
    print(text, flush=True)


def build():
    # Configured every time: an older build folder may have the benchmark tools switched off.
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DTESSAPLY_TESTS=OFF", "-DTESSAPLY_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", *TARGETS, "-j2"], check=True)


def generator_stamp():
    digest = hashlib.sha256()
    for name in GENERATOR_SOURCES:
        with open(os.path.join(BENCH, name), "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()


def documents():
    """The documents, made again only when missing or when their generator changed; the
    effects document is made with them but left out of what is returned (effects_path)."""
    paths = [os.path.join(DOCS, name) for name in DOCUMENT_NAMES + [ASSET_DOCUMENT]]
    stamp_path = os.path.join(DOCS, "generator.sha256")
    stamp = generator_stamp()
    current = os.path.exists(stamp_path) and open(stamp_path).read().strip() == stamp
    if current and all(os.path.exists(p) for p in paths + [effects_path()]):
        say("documents: reusing %s" % DOCS)
    else:
        os.makedirs(DOCS, exist_ok=True)
        say("documents: generating into %s" % DOCS)
        started = time.perf_counter()
        subprocess.run([os.path.join(BIN, "bench-make-documents"), DOCS], check=True)
        say("documents: made in %.1f s" % (time.perf_counter() - started))
        check_effects_document()
        with open(stamp_path, "w") as f:
            f.write(stamp + "\n")
    for p in paths + [effects_path()]:
        say("  %-18s %7.1f MiB" % (os.path.basename(p), os.path.getsize(p) / 2**20))
    return paths


def effects_path():
    return os.path.join(DOCS, EFFECTS_DOCUMENT)


def check_effects_document():
    """psd-tools reads the effects document as its recipe has it, or the run stops before the
    stamp is written, so that the documents are made again."""
    checked = subprocess.run(["/usr/bin/python3", os.path.join(BENCH, "effects_check.py"), effects_path()],
                             capture_output=True, text=True)
    if checked.returncode != 0:
        say(checked.stdout + checked.stderr)
        raise SystemExit("documents: psd-tools does not read %s as its recipe has it" % EFFECTS_DOCUMENT)
    say("documents: psd-tools reads %s as its recipe has it (bench/effects_check.py)" % EFFECTS_DOCUMENT)


def huge_document():
    """The huge document, made again only when missing or when its generator changed."""
    path = os.path.join(DOCS, HUGE_DOCUMENT)
    stamp_path = os.path.join(DOCS, "huge.sha256")
    stamp = generator_stamp()
    if os.path.exists(path) and os.path.exists(stamp_path) and open(stamp_path).read().strip() == stamp:
        say("huge document: reusing %s" % path)
    else:
        say("huge document: generating %s" % path)
        started = time.perf_counter()
        subprocess.run([os.path.join(BIN, "bench-make-documents"), "--huge", DOCS], check=True)
        with open(stamp_path, "w") as f:
            f.write(stamp + "\n")
        say("huge document: made in %.1f s" % (time.perf_counter() - started))
    say("  %-18s %7.1f MiB" % (HUGE_DOCUMENT, os.path.getsize(path) / 2**20))
    return path


def job_copies():
    """JOBS_COPIES names for the parallel run, each a hard link to the same document."""
    folder = os.path.join(DOCS, "copies")
    shutil.rmtree(folder, ignore_errors=True)  # a document made again is linked afresh
    os.makedirs(folder)
    base = JOBS_DOCUMENT.rsplit(".", 1)[0]
    copies = []
    for i in range(1, JOBS_COPIES + 1):
        copy = os.path.join(folder, "%s_copy%d.psd" % (base, i))
        os.link(os.path.join(DOCS, JOBS_DOCUMENT), copy)
        copies.append(copy)
    return copies


# The names each format's run writes, as a JPG export would name them (set by main).
NAMES = {}


def expected_names(docs):
    """Output file names of a JPG export, topmost layer first."""
    listing = subprocess.run([os.path.join(BIN, "bench-floor"), "--names", *docs],
                             check=True, capture_output=True, text=True).stdout
    return [line for line in listing.splitlines() if line]


def warm_cache(docs):
    for p in docs:
        with open(p, "rb") as f:
            while f.read(1 << 24):
                pass


class Run:
    def __init__(self, wall, cpu, peak_kib, anon_kib, ok, files):
        self.wall, self.cpu, self.peak_kib, self.anon_kib = wall, cpu, peak_kib, anon_kib
        self.ok, self.files = ok, files


def anonymous_kib(pid):
    """The process's resident anonymous memory now: its RSS less the file pages it maps."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("RssAnon:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def wait_sampling(pid):
    """Waits for pid; returns its wait status, rusage and the largest anonymous RSS seen.

    Max RSS also counts the pages of a memory-mapped input, so the anonymous part is
    sampled as well (every 20 ms; a shorter peak can slip between samples)."""
    anon = 0
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            return status, usage, anon
        anon = max(anon, anonymous_kib(pid))
        time.sleep(0.02)


def run_processes(commands, folder, log, env=None, after=None):
    """Runs commands one after another as one job: total wall and CPU time, largest max RSS."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    ok, peak, anon, cpu = True, 0, 0, 0.0
    started = time.perf_counter()
    with open(log, "w") as errors:
        for command in commands:
            process = subprocess.Popen(command, stdout=errors, stderr=errors, env=env)
            status, usage, process_anon = wait_sampling(process.pid)
            process.returncode = os.waitstatus_to_exitcode(status)
            ok = ok and process.returncode == 0
            peak = max(peak, usage.ru_maxrss)
            anon = max(anon, process_anon)
            cpu += usage.ru_utime + usage.ru_stime
        if after:
            ok = after(folder, errors) and ok
    wall = time.perf_counter() - started
    return Run(wall, cpu, peak, anon, ok, len(os.listdir(folder)))


# ---------------------------------------------------------------- the jobs

def our_environment():
    env = dict(os.environ)
    if OURS_TUNABLES:
        env["GLIBC_TUNABLES"] = OURS_TUNABLES
    return env


def ours(fmt, docs):
    runtime = os.path.join(OUT, "xdg-runtime")  # Qt wants one, private to the user
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(our_environment(), QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
    return [[os.path.join(BIN, "bench-export"), fmt, "{out}", *docs]], env, None


def command_line(fmt, docs, jobs=1, options=()):
    """tessaply export, quiet, with a number of threads (None: its default, one a core)."""
    threads = ["-j", str(jobs)] if jobs else []
    return [[os.path.join(BIN, "tessaply"), "export", "-q", *threads, "-f", fmt, "-o", "{out}",
             *options, *docs]], our_environment(), None


def floor(fmt, docs):
    return [[os.path.join(BIN, "bench-floor"), "{out}", *docs]], our_environment(), None


def psd_tools(fmt, docs):  # jpg, bmp, png or webp
    return [["/usr/bin/python3", os.path.join(BENCH, "peer_psd_tools.py"), fmt, "{out}", *docs]], None, None


def imagemagick(fmt, docs, names):
    """One convert per document writing every layer; the files are then given the program's names.

    ImageMagick lists a document's composite first and then its pixel layers bottom first
    (groups give no image), so layer n is the n-th name from the end."""
    steps = ["-colorspace", "sRGB", "+repage"]
    if fmt == "jpg":
        steps += ["-background", "white", "-alpha", "remove", "-alpha", "off",
                  "-quality", "100", "-sampling-factor", "4:4:4"]
    commands = []
    for i, doc in enumerate(docs):
        commands.append([CONVERT, doc, "-delete", "0", *steps, "{out}/im%d_%%04d.%s" % (i, fmt)])

    def rename(folder, errors):
        written = sorted(os.listdir(folder))
        ours_order = [n[:-len(".jpg")] + "." + fmt for n in names]
        by_doc = {}
        for name in written:
            by_doc.setdefault(name.split("_", 1)[0], []).append(name)
        ok = True
        for i, doc in enumerate(docs):
            base = os.path.basename(doc).rsplit(".", 1)[0]
            wanted = list(reversed([n for n in ours_order if n.startswith(base + "_")]))
            got = by_doc.get("im%d" % i, [])
            if len(got) != len(wanted):
                errors.write("imagemagick: %s gave %d files, %d layers\n" % (doc, len(got), len(wanted)))
                ok = False
                continue
            for old, new in zip(got, wanted):
                os.rename(os.path.join(folder, old), os.path.join(folder, new))
        return ok

    env = dict(os.environ, MAGICK_CONFIGURE_PATH=os.path.join(BENCH, "imagemagick"))
    return commands, env, rename


def jobs(docs, copies):
    """(tool, format, repetitions, commands, env, after) for every measurement of this run.

    docs are the three paintings and the asset document. The command line runs as "cli" (JPG
    and PSD with -j 1, against the window; PNG and WebP at its default -j); "cli-assets" is
    its PNG and JPG of the asset document alone; "stored" its stored PNG, which holds the
    engine's pixels exactly for Pillow to write again; the parallel run's two jobs are
    "j1" and "j2" with the format "copies" (PNG of the copies)."""
    paintings = [d for d in docs if os.path.basename(d) != ASSET_DOCUMENT]
    assets = [d for d in docs if os.path.basename(d) == ASSET_DOCUMENT]
    webp_docs = [d for d in docs if os.path.basename(d) in WEBP_DOCUMENTS]
    table = []
    for fmt in FORMATS:
        if fmt == "webp":
            table.append(("cli", fmt, REPS) + command_line(fmt, webp_docs, jobs=None))
            if "psd-tools" in PEERS:
                table.append(("psd-tools", fmt, 1) + psd_tools(fmt, webp_docs))
            continue
        if fmt == "png":
            table.append(("cli", fmt, REPS) + command_line(fmt, docs, jobs=None))
            table.append(("stored", fmt, 1) +
                         command_line(fmt, docs, jobs=None, options=("--png-level", "0")))
            table.append(("cli-assets", fmt, REPS) + command_line(fmt, assets, jobs=None))
            table.append(("cli-assets", "jpg", REPS) + command_line("jpg", assets, jobs=None))
            if "psd-tools" in PEERS:
                table.append(("psd-tools", fmt, 1) + psd_tools(fmt, docs))
            # The asset options against the plain PNG run; the manifest goes beside the folder.
            table.append(("manifest", "png", REPS) +
                         command_line("png", docs, jobs=None, options=("--manifest", "{out}.json")))
            table.append(("canvas", "png", REPS) +
                         command_line("png", docs, jobs=None, options=("--canvas",)))
            table.append(("j1", "copies", JOBS_REPS) + command_line("png", copies, jobs=1))
            table.append(("j2", "copies", JOBS_REPS) + command_line("png", copies, jobs=2))
            single = [d for d in docs if os.path.basename(d) == SINGLE_DOCUMENT]
            table.append(("j1", "single", JOBS_REPS) + command_line("png", single, jobs=1))
            table.append(("j2", "single", JOBS_REPS) + command_line("png", single, jobs=2))
            continue
        table.append(("ours", fmt, REPS) + ours(fmt, paintings))
        if fmt in CLI_FORMATS:
            table.append(("cli", fmt, REPS) + command_line(fmt, paintings))
        if fmt == "jpg":
            table.append(("floor", fmt, REPS) + floor(fmt, paintings))
        peer_reps = REPS if fmt == "jpg" else PEER_REPS
        if "psd-tools" in PEERS and fmt in ("jpg", "bmp"):
            table.append(("psd-tools", fmt, peer_reps) + psd_tools(fmt, paintings))
        if "imagemagick" in PEERS:
            table.append(("imagemagick", fmt, peer_reps) + imagemagick(fmt, paintings, NAMES[fmt]))
    return table


def huge_runs(path):
    """Our PNG and JPG of the huge document, and psd-tools' PNG under its limits: one run each.

    Returns ours and psd-tools' runs; our failures count as the benchmark's, psd-tools' do not."""
    ours = {}
    for fmt in ("png", "jpg"):
        commands, env, _ = command_line(fmt, [path], jobs=None)
        ours[fmt] = run_huge("huge", fmt, commands, env)
    peer = None
    if "psd-tools" in PEERS:
        limited = ["prlimit", "--as=%d" % (HUGE_PEER_LIMIT_GIB << 30), "timeout",
                   str(HUGE_PEER_SECONDS)]
        commands, env, _ = psd_tools("png", [path])
        peer = run_huge("huge-psd-tools", "png", [limited + c for c in commands], env)
    return ours, peer


def run_huge(tool, fmt, commands, env):
    folder = os.path.join(RUNS, "%s-%s" % (tool, fmt))
    log = os.path.join(RUNS, "%s-%s.log" % (tool, fmt))
    concrete = [[part.replace("{out}", folder) for part in c] for c in commands]
    run = run_processes(concrete, folder, log, env)
    say("  run 1  %-14s %s  %7.2f s wall %7.2f s cpu %6.0f MiB max RSS %6.0f MiB anon  %d files%s" % (
        tool, fmt, run.wall, run.cpu, run.peak_kib / 1024, run.anon_kib / 1024, run.files,
        "" if run.ok else "  FAILED (see %s)" % log))
    if not KEEP_OUTPUT:
        shutil.rmtree(folder, ignore_errors=True)
    return run


def huge_failure(log):
    """The last line psd-tools wrote, or how it was stopped."""
    with open(log) as f:
        lines = [line.strip() for line in f if line.strip()]
    return lines[-1] if lines else "no message"


def report_huge(ours, peer):
    if not ours:
        return
    peak = max(run.peak_kib for run in ours.values()) / 1024
    say("huge: peak_mib=%.0f layer_mib=%.0f (PNG %.1f s, JPG %.1f s; 3 layers of 20000 x 16000)" % (
        peak, HUGE_LAYER_MIB, ours["png"].wall, ours["jpg"].wall))
    if peer is None:
        return
    if peer.ok:
        say("huge-psd-tools: peak_mib=%.0f (PNG %.1f s)" % (peer.peak_kib / 1024, peer.wall))
        return
    log = os.path.join(RUNS, "huge-psd-tools-png.log")
    say("huge-psd-tools: failed at peak_mib=%.0f after %.0f s, %d of 3 files written, with a %d GiB "
        "address-space limit and %d s: %s" % (
            peer.peak_kib / 1024, peer.wall, peer.files, HUGE_PEER_LIMIT_GIB, HUGE_PEER_SECONDS,
            huge_failure(log)))


def measure(table):
    results = {}
    most = max(reps for _, _, reps, *_ in table)
    # Repetitions are interleaved, so a busy moment on the machine spreads over every tool.
    for rep in range(most):
        for tool, fmt, reps, commands, env, after in table:
            if rep >= reps:
                continue
            folder = os.path.join(RUNS, "%s-%s" % (tool, fmt))
            log = os.path.join(RUNS, "%s-%s.log" % (tool, fmt))
            concrete = [[part.replace("{out}", folder) for part in c] for c in commands]
            run = run_processes(concrete, folder, log, env, after)
            results.setdefault((tool, fmt), []).append(run)
            say("  run %d  %-11s %s  %7.2f s wall %7.2f s cpu %6.0f MiB max RSS %6.0f MiB anon%s" % (
                rep + 1, tool, fmt, run.wall, run.cpu, run.peak_kib / 1024, run.anon_kib / 1024,
                "" if run.ok else "  FAILED (see %s)" % log))
    return results


# ---------------------------------------------------------------- checks

def picture_sizes(folder):
    sizes = {}
    for name in os.listdir(folder):
        try:
            with Image.open(os.path.join(folder, name)) as picture:
                sizes[name] = picture.size
        except Exception:  # a file Pillow cannot read counts as a mismatch
            sizes[name] = None
    return sizes


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def compare(tool, fmt, reference):
    """Names and picture sizes of tool's files against ours; True when they agree.

    Layered PSD files are compared by name only (Pillow reads no layered PSD)."""
    their_dir = os.path.join(RUNS, "%s-%s" % (tool, fmt))
    if not os.path.isdir(their_dir):
        return True
    their = picture_sizes(their_dir) if fmt != "psd" else dict.fromkeys(os.listdir(their_dir))
    missing = sorted(set(reference) - set(their))
    extra = sorted(set(their) - set(reference))
    differ = sorted(n for n in set(reference) & set(their) if reference[n] != their[n])
    text = "  %-11s %s: %d files, %d missing, %d extra, %d of another picture size" % (
        tool, fmt, len(their), len(missing), len(extra), len(differ))
    if tool == "floor":
        ours_dir = os.path.join(RUNS, "ours-%s" % fmt)
        identical = sum(same_bytes(os.path.join(ours_dir, n), os.path.join(their_dir, n))
                        for n in set(reference) & set(their))
        text += ", %d byte-identical to ours" % identical
    say(text)
    for label, items in (("missing", missing), ("extra", extra), ("size differs", differ)):
        for n in items[:5]:
            say("      %s: %s %s" % (label, n, "" if label != "size differs" else (reference[n], their[n])))
    return not (missing or extra or differ)


def same_folders(tool, other, fmt):
    """Whether two of our runs wrote the same files, byte for byte; says so."""
    a, b = os.path.join(RUNS, "%s-%s" % (tool, fmt)), os.path.join(RUNS, "%s-%s" % (other, fmt))
    if not (os.path.isdir(a) and os.path.isdir(b)):
        return True
    names_a, names_b = set(os.listdir(a)), set(os.listdir(b))
    identical = sum(same_bytes(os.path.join(a, n), os.path.join(b, n)) for n in names_a & names_b)
    say("  %-11s %s: %d files, %d byte-identical to %s's, %d only in one of them" % (
        tool, fmt, len(names_b), identical, other, len(names_a ^ names_b)))
    return names_a == names_b and identical == len(names_a)


# Output megapixels of the layer-sized and the canvas PNG runs, for the canvas ratio.
MEGAPIXELS = {}
# Bytes written: our default PNG, Pillow's default PNG of the same pixels, and our WebP
# with our PNG of the WebP run's documents.
SIZES = {}


def folder_bytes(folder, keep=lambda name: True):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder) if keep(n))


def measure_sizes():
    """Fills SIZES from the PNG and WebP runs' folders, before they are removed."""
    png_dir, stored_dir = os.path.join(RUNS, "cli-png"), os.path.join(RUNS, "stored-png")
    webp_dir = os.path.join(RUNS, "cli-webp")
    if os.path.isdir(png_dir) and os.path.isdir(stored_dir) and "pillow" not in SIZES:
        SIZES["png"] = folder_bytes(png_dir)
        SIZES["pillow"], _ = pillow_png.pillow_bytes(stored_dir)
    if os.path.isdir(png_dir) and os.path.isdir(webp_dir) and "webp" not in SIZES:
        prefixes = tuple(name.rsplit(".", 1)[0] + "_" for name in WEBP_DOCUMENTS)
        SIZES["webp"] = folder_bytes(webp_dir)
        SIZES["png of webp documents"] = folder_bytes(png_dir, lambda n: n.startswith(prefixes))


def check_asset_runs(reference):
    """The manifest names every file of the PNG run; each canvas picture has its document's size."""
    manifest_path = os.path.join(RUNS, "manifest-png.json")
    canvas_dir = os.path.join(RUNS, "canvas-png")
    if not (os.path.exists(manifest_path) and os.path.isdir(canvas_dir)):
        return True
    with open(manifest_path) as f:
        manifest = json.load(f)
    size_of = {os.path.basename(layer["file"]): (document["width"], document["height"])
               for document in manifest["documents"] for layer in document["layers"] if "file" in layer}
    listed = set(size_of) == set(reference)
    canvas = picture_sizes(canvas_dir)
    wrong = sorted(n for n in canvas if canvas[n] != size_of.get(n))
    say("  %-11s png: %d files listed in %d documents, %s" % (
        "manifest", len(size_of), len(manifest["documents"]),
        "every file of the PNG run" if listed else "NOT the files of the PNG run"))
    say("  %-11s png: %d files, %d not of their document's size, names %s" % (
        "canvas", len(canvas), len(wrong), "as the PNG run's" if set(canvas) == set(reference) else "NOT as expected"))
    for n in wrong[:5]:
        say("      size differs: %s %s %s" % (n, canvas[n], size_of.get(n)))
    MEGAPIXELS["cli"] = sum(s[0] * s[1] for s in reference.values() if s) / 1e6
    MEGAPIXELS["canvas"] = sum(s[0] * s[1] for s in canvas.values() if s) / 1e6
    return listed and not wrong and set(canvas) == set(reference)


def check_outputs(copy_names):
    say("\nOutputs against ours (names; picture sizes for JPG, BMP, PNG and WebP):")
    agree = True
    for fmt in FORMATS:
        # The window's run is ours; for PNG and WebP, which the window does not write, the
        # command line's.
        ours_tool = "ours" if fmt not in CLI_ONLY else "cli"
        ours_dir = os.path.join(RUNS, "%s-%s" % (ours_tool, fmt))
        if not os.path.isdir(ours_dir):
            continue
        reference = picture_sizes(ours_dir) if fmt != "psd" else dict.fromkeys(os.listdir(ours_dir))
        wanted = sorted(n[:-len(".jpg")] + "." + fmt for n in NAMES[fmt])
        same = sorted(reference) == wanted
        say("  %-11s %s: %d files, names %s" % (ours_tool, fmt, len(reference),
                                               "as expected" if same else "NOT as expected"))
        agree = agree and same
        for tool in TOOLS:
            agree = compare(tool, fmt, reference) and agree
        if fmt == "png":
            agree = same_folders("cli", "manifest", fmt) and agree
            agree = check_asset_runs(reference) and agree
            measure_sizes()
        elif fmt == "webp":
            measure_sizes()
        else:
            agree = same_folders("ours", "cli", fmt) and agree
    j1_dir = os.path.join(RUNS, "j1-copies")
    if os.path.isdir(j1_dir):
        wanted = sorted(n[:-len(".jpg")] + ".png" for n in copy_names)
        same = sorted(os.listdir(j1_dir)) == wanted
        say("  %-11s %s: %d files, names %s" % ("j1", "copies", len(os.listdir(j1_dir)),
                                               "as expected" if same else "NOT as expected"))
        agree = same and same_folders("j1", "j2", "copies") and agree
    if os.path.isdir(os.path.join(RUNS, "j1-single")):
        agree = same_folders("j1", "j2", "single") and agree
    return agree


# ---------------------------------------------------------------- report

def median_run(runs):
    return (statistics.median(r.wall for r in runs), statistics.median(r.cpu for r in runs),
            statistics.median(r.peak_kib for r in runs) / 1024,
            statistics.median(r.anon_kib for r in runs) / 1024)



def report(results):
    say("\n%-12s %-4s %5s %9s %9s %9s %9s %6s" % (
        "tool", "fmt", "runs", "wall_s", "cpu_s", "maxRSS", "anon", "files"))
    medians = {}
    for (tool, fmt), runs in results.items():
        medians[(tool, fmt)] = median_run(runs)
        wall, cpu, peak, anon = medians[(tool, fmt)]
        failed = sum(not r.ok for r in runs)
        say("%-12s %-4s %5d %9.2f %9.2f %9.0f %9.0f %6d%s" % (
            tool, fmt, len(runs), wall, cpu, peak, anon, runs[-1].files,
            "  (%d failed)" % failed if failed else ""))
    say("(wall and CPU: the median of the runs counted; peers' BMP and PSD jobs fewer runs, being slow.\n"
        " Memory in MiB: max RSS, and the largest anonymous RSS sampled every 20 ms, which leaves\n"
        " out the pages of memory-mapped input files)")

    def ratio(a, b, column):
        return medians[a][column] / medians[b][column]

    def ratios(fmt, column):
        """ours/peer for every peer of the format; for PNG and WebP ours is the command
        line. png/jpg sets its PNG against its JPG of the asset document; size/pillow its
        PNG bytes against Pillow's for the same pixels; size/png its WebP bytes against
        its PNG bytes of the same documents."""
        ours_key = ("ours", fmt) if fmt not in CLI_ONLY else ("cli", fmt)
        if ours_key not in medians:
            return None
        parts = ["ours/%s=%.2f" % (t, ratio(ours_key, (t, fmt), column))
                 for t in TOOLS if (t, fmt) in medians]
        if fmt == "png" and ("cli-assets", "png") in medians and ("cli-assets", "jpg") in medians:
            parts.append("png/jpg=%.2f" % ratio(("cli-assets", "png"), ("cli-assets", "jpg"), column))
        if fmt == "png" and SIZES.get("pillow"):
            parts.append("size/pillow=%.3f" % (SIZES["png"] / SIZES["pillow"]))
        if fmt == "webp" and SIZES.get("png of webp documents"):
            parts.append("size/png=%.3f" % (SIZES["webp"] / SIZES["png of webp documents"]))
        return parts

    if any(k[0] in TOOLS for k in medians):
        say("\nThe same ratios by CPU time (user + system; less sensitive to a busy machine):")
    for fmt in FORMATS:
        parts = ratios(fmt, 1)
        if parts and any((t, fmt) in medians for t in TOOLS):
            say("  %s cpu: %s" % (fmt, " ".join(parts)))
    if ("j1", "copies") in medians and ("j2", "copies") in medians:
        say("  jobs cpu: j2/j1=%.2f" % ratio(("j2", "copies"), ("j1", "copies"), 1))
    say("")
    for fmt in FORMATS:
        parts = ratios(fmt, 0)
        if parts is None:
            continue
        ours_key = ("ours", fmt) if fmt not in CLI_ONLY else ("cli", fmt)
        say("%s: %s" % (fmt, " ".join(parts + ["peak_mib=%.0f" % medians[ours_key][2]])))
        if fmt not in CLI_ONLY and ("cli", fmt) in medians:
            say("%s -j 1: peak_mib=%.0f cli/ours=%.2f" % (
                fmt, medians[("cli", fmt)][2], ratio(("cli", fmt), ("ours", fmt), 0)))
    if ("manifest", "png") in medians and ("cli", "png") in medians:
        say("manifest: %+.1f%% (PNG with --manifest against without)" % (
            100 * (ratio(("manifest", "png"), ("cli", "png"), 0) - 1)))
    if ("canvas", "png") in medians and MEGAPIXELS.get("cli") and MEGAPIXELS.get("canvas"):
        per_mp = lambda key, mp: medians[(key, "png")][0] / mp
        say("canvas: %.2f (s per output megapixel, --canvas PNG against layer-sized: %.1f and %.1f MP)" % (
            per_mp("canvas", MEGAPIXELS["canvas"]) / per_mp("cli", MEGAPIXELS["cli"]),
            MEGAPIXELS["canvas"], MEGAPIXELS["cli"]))
    if ("j1", "copies") in medians and ("j2", "copies") in medians:
        pairs = [b.wall / a.wall for a, b in zip(results[("j1", "copies")], results[("j2", "copies")])]
        say("jobs: j2/j1=%.2f (PNG, %d copies of %s; the median of %d pairs of runs: %s)" % (
            statistics.median(pairs), JOBS_COPIES, JOBS_DOCUMENT, len(pairs),
            " ".join("%.2f" % r for r in pairs)))
    if ("j1", "single") in medians and ("j2", "single") in medians:
        pairs = [b.wall / a.wall for a, b in zip(results[("j1", "single")], results[("j2", "single")])]
        say("single: j2/j1=%.2f (PNG, %s alone; the median of %d pairs of runs: %s)" % (
            statistics.median(pairs), SINGLE_DOCUMENT, len(pairs), " ".join("%.2f" % r for r in pairs)))


def code_version():
    """The commit measured, and the program folders with changes not yet committed."""
    def git(*args):
        return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True).stdout.strip()
    changed = sorted({line[3:].split("/")[0] for line in git("status", "--porcelain").splitlines()
                      if line[3:].split("/")[0] in ("app", "export", "platform", "pictures", "psd",
                                                    "joblist")})
    return git("rev-parse", "--short", "HEAD") + (
        " with uncommitted changes in %s" % ", ".join(changed) if changed else "")


RENDER = os.environ.get("BENCH_RENDER", "1") not in ("", "0")


def render_runs(docs):
    """Our --composite-only JPG, psd-tools' composite(force=True) and the engine's bare decode
    on the same documents, the median of REPS runs each (psd-tools: PEER_REPS)."""
    runs = {}
    jobs = (("ours", [[os.path.join(BIN, "tessaply"), "export", "-q", "-f", "jpg", "--composite-only",
                       "-o", os.path.join(RUNS, "render-ours")] + docs], REPS),
            ("psd-tools", [["/usr/bin/python3", os.path.join(BENCH, "peer_psd_tools.py"), "render",
                            os.path.join(RUNS, "render-psd-tools")] + docs], PEER_REPS),
            ("decode", [[os.path.join(BIN, "bench-decode")] + docs], REPS))
    for tool, commands, reps in jobs:
        folder = os.path.join(RUNS, "render-" + tool)
        log = os.path.join(RUNS, "render-%s.log" % tool)
        times = []
        for _ in range(reps):
            run = run_processes(commands, folder, log, env=our_environment() if tool != "psd-tools" else None)
            say("  render %-10s %7.2f s wall %7.2f s cpu %6d MiB max RSS%s" % (
                tool, run.wall, run.cpu, run.peak_kib // 1024, "" if run.ok else "  (failed: see %s)" % log))
            times.append(run)
        runs[tool] = median_run(times)
    failed = open(os.path.join(RUNS, "render-psd-tools.log")).read().count("failed:")
    return runs, failed


PIECES = os.environ.get("BENCH_PIECES", "1") not in ("", "0")
PIECES_OPTIONS = ("--trim", "--padding", "2", "--scale", "1,2")


def pieces_runs(docs):
    """The default PNG run and the same with PIECES_OPTIONS: time per output megapixel, and each
    piece's bytes against Pillow's default PNG of the same picture."""
    results = {}
    for label, options in (("plain", ()), ("pieces", PIECES_OPTIONS)):
        folder = os.path.join(RUNS, "pieces-" + label)
        log = os.path.join(RUNS, "pieces-%s.log" % label)
        command = [os.path.join(BIN, "tessaply"), "export", "-q", "-f", "png", *options, "-o", folder] + docs
        runs = []
        for _ in range(REPS):
            run = run_processes([command], folder, log, env=our_environment())
            say("  pieces %-7s %7.2f s wall %7.2f s cpu %6d MiB max RSS%s" % (
                label, run.wall, run.cpu, run.peak_kib // 1024, "" if run.ok else "  (failed: see %s)" % log))
            runs.append(run)
        sizes = picture_sizes(folder)
        megapixels = sum(w * h for w, h in (s for s in sizes.values() if s)) / 1e6
        larger, ours_bytes, pillow_bytes = 0, 0, 0
        for name in sizes:
            ours = os.path.getsize(os.path.join(folder, name))
            with Image.open(os.path.join(folder, name)) as picture:
                buffer = io.BytesIO()
                picture.save(buffer, "PNG")
            larger += ours > buffer.tell()
            ours_bytes += ours
            pillow_bytes += buffer.tell()
        size_ratio = ours_bytes / max(pillow_bytes, 1)
        results[label] = (median_run(runs), megapixels, len(sizes), larger, size_ratio)
    return results


def report_pieces(results):
    if not results:
        return
    (plain, plain_mp, _, _, _), (pieces, pieces_mp, count, larger, size_ratio) = (
        results["plain"], results["pieces"])
    say("pieces: ours/plain=%.2f (s per output megapixel, %s against the plain PNG run: %.1f and "
        "%.1f MP) size/pillow=%.3f larger_than_pillow=%d of %d peak_mib=%.0f" % (
            (pieces[0] / pieces_mp) / (plain[0] / plain_mp), " ".join(PIECES_OPTIONS), pieces_mp,
            plain_mp, size_ratio, larger, count, pieces[2]))


def report_render(runs, peer_failures):
    if not runs:
        return
    ours, peer, decode = runs["ours"], runs["psd-tools"], runs["decode"]
    # median_run: wall, cpu, peak MiB, anonymous MiB
    say("render: ours/psd-tools=%.3f ours/decode=%.2f peak_mib=%.0f%s" % (
        ours[0] / peer[0], ours[0] / decode[0], ours[2],
        "" if not peer_failures else " (psd-tools failed on %d documents, see render-psd-tools.log)"
        % peer_failures))


RENDER_FX = os.environ.get("BENCH_RENDER_FX", "1") not in ("", "0")
# One part alone, after the build and the documents, for a quick figure: "render-fx".
ONLY = os.environ.get("BENCH_ONLY", "")
ONLY_PARTS = ("render-fx",)


def canvas_size(path):
    """A document's width and height, from its header."""
    with open(path, "rb") as f:
        header = f.read(26)
    height, width = struct.unpack(">II", header[14:22])
    return width, height


class RenderFx:
    def __init__(self, ours, decode, ok, unrendered):
        self.ours, self.decode, self.ok = ours, decode, ok  # medians as median_run gives them
        self.unrendered = unrendered  # {what: layers}, as the command line named them


def not_rendered(log):
    """What the command line names on its "not rendered:" lines ('drop shadow on "Shape 1"',
    ...), as the number of layers of each thing, in the order named."""
    layers = {}
    with open(log) as f:
        for line in f:
            if ": not rendered: " in line:
                for item in line.split(": not rendered: ", 1)[1].strip().split(", "):
                    what, _, layer = item.partition(' on "')
                    layers.setdefault(what, set()).add(layer)
    return {what: len(names) for what, names in layers.items()}


def render_fx_runs(path):
    """Our --composite-only JPG of the effects document against the engine's bare decode of
    its layers, REPS runs each, taken in turn so a busy moment spreads over both. Our picture
    must be one of the canvas's size; the run counts as failed otherwise."""
    folder = os.path.join(RUNS, "render-fx-ours")
    jobs = (("ours", [os.path.join(BIN, "tessaply"), "export", "-q", "-f", "jpg",
                      "--composite-only", "-o", folder, path]),
            ("decode", [os.path.join(BIN, "bench-decode"), path]))
    runs = {tool: [] for tool, _ in jobs}
    for _ in range(REPS):
        for tool, command in jobs:
            log = os.path.join(RUNS, "render-fx-%s.log" % tool)
            run = run_processes([command], os.path.join(RUNS, "render-fx-" + tool), log,
                                env=our_environment())
            say("  render-fx %-7s %7.3f s wall %7.3f s cpu %6d MiB max RSS%s" % (
                tool, run.wall, run.cpu, run.peak_kib // 1024, "" if run.ok else "  (failed: see %s)" % log))
            runs[tool].append(run)
    pictures = picture_sizes(folder)
    canvas = canvas_size(path)
    right_picture = list(pictures.values()) == [canvas]
    if not right_picture:
        say("  render-fx ours wrote %s, one picture of %d x %d expected" % (pictures or "nothing", *canvas))
    ok = right_picture and all(r.ok for tool_runs in runs.values() for r in tool_runs)
    return RenderFx(median_run(runs["ours"]), median_run(runs["decode"]), ok,
                    not_rendered(os.path.join(RUNS, "render-fx-ours.log")))


def report_render_fx(fx):
    if fx is None:
        return
    # median_run: wall, cpu, peak MiB, anonymous MiB
    say("render-fx: ours/decode=%.2f peak_mib=%.0f (%s, %.3f s against %.3f s; %s)%s" % (
        fx.ours[0] / fx.decode[0], fx.ours[2], EFFECTS_DOCUMENT, fx.ours[0], fx.decode[0],
        "not rendered: %s" % ", ".join("%s on %d layers" % item for item in fx.unrendered.items())
        if fx.unrendered else "nothing named as not rendered",
        "" if fx.ok else " FAILED (see render-fx-*.log)"))


def only_render_fx():
    """The render-fx line alone; its earlier logs are replaced, the other parts' stay."""
    say("load average before: %.2f (this machine has %d cores)" % (os.getloadavg()[0], os.cpu_count()))
    warm_cache([effects_path()])
    fx = render_fx_runs(effects_path())
    say("load average after: %.2f" % os.getloadavg()[0])
    if not KEEP_OUTPUT:
        shutil.rmtree(os.path.join(RUNS, "render-fx-ours"), ignore_errors=True)
        shutil.rmtree(os.path.join(RUNS, "render-fx-decode"), ignore_errors=True)
    report_render_fx(fx)
    return 0 if fx.ok else 1


def main():
    say("code: %s" % code_version())
    if ONLY and ONLY not in ONLY_PARTS:
        say("BENCH_ONLY takes %s, not %r" % (" or ".join(ONLY_PARTS), ONLY))
        return 2
    build()
    docs = documents()
    if ONLY == "render-fx":
        return only_render_fx()
    paintings = [d for d in docs if os.path.basename(d) != ASSET_DOCUMENT]
    for fmt in FORMATS:
        NAMES[fmt] = expected_names(docs if fmt == "png" else [
            d for d in docs if os.path.basename(d) in WEBP_DOCUMENTS] if fmt == "webp" else paintings)
    copies = job_copies() if "png" in FORMATS else []
    copy_names = expected_names(copies) if copies else []
    say("layers with pixels: %s; output folders under %s" % (
        ", ".join("%d in the %s run" % (len(NAMES[f]), f) for f in FORMATS), RUNS))
    shutil.rmtree(RUNS, ignore_errors=True)  # no files of an earlier run get compared
    warm_cache(docs + [effects_path()] if RENDER_FX else docs)
    if OURS_TUNABLES:
        say("ours and the floor run with GLIBC_TUNABLES=%s" % OURS_TUNABLES)
    say("load average before: %.2f (this machine has %d cores; other work on it inflates wall times)"
        % (os.getloadavg()[0], os.cpu_count()))
    results = measure(jobs(docs, copies))
    render, render_peer_failures = ({}, 0)
    if RENDER:
        render, render_peer_failures = render_runs([d for d in docs if os.path.basename(d) in RENDER_DOCUMENTS])
    render_fx = render_fx_runs(effects_path()) if RENDER_FX else None
    pieces = pieces_runs(docs) if PIECES else {}
    huge_ours, huge_peer = {}, None
    if HUGE:
        huge_ours, huge_peer = huge_runs(huge_document())
    say("load average after: %.2f" % os.getloadavg()[0])
    agree = check_outputs(copy_names)
    if not KEEP_OUTPUT:
        # Several GiB of BMP and PSD files; the logs stay.
        for entry in os.listdir(RUNS):
            if os.path.isdir(os.path.join(RUNS, entry)):
                shutil.rmtree(os.path.join(RUNS, entry))
    report(results)
    report_huge(huge_ours, huge_peer)
    report_render(render, render_peer_failures)
    report_render_fx(render_fx)
    report_pieces(pieces)
    failed = any(not r.ok for runs in results.values() for r in runs) or any(
        not r.ok for r in huge_ours.values()) or (render_fx is not None and not render_fx.ok)
    return 1 if failed or not agree else 0


if __name__ == "__main__":
    sys.exit(main())
