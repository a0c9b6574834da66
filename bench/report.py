"""Turns the benchmark's samples into the table of medians that bench/run.sh
prints and writes to bench/results.md and to the results block of
docs/performance.md.

Each sample line is "ROUND CONTENDER key=value ..."; round 0 is the warm-up
and does not count.
"""
import argparse
import datetime
import re
import statistics
import subprocess
import sys

MIB = 1 << 20
GIB = 1 << 30


def load(path):
    samples = {}
    for line in open(path):
        parts = line.split()
        if len(parts) < 2 or parts[0] == "0":
            continue
        figures = dict(p.split("=", 1) for p in parts[2:] if "=" in p)
        figures["round"] = parts[0]
        samples.setdefault(parts[1], []).append(figures)
    return samples


def values(samples, contender, key):
    return [float(s[key]) for s in samples.get(contender, []) if key in s]


def median(samples, contender, key):
    v = values(samples, contender, key)
    return statistics.median(v) if v else None


def spread(samples, contender, key, digits=0):
    v = values(samples, contender, key)
    return f"{min(v):.{digits}f}–{max(v):.{digits}f}" if v else "–"


def spread_per(samples, contender, key, divisor, digits=2):
    v = [x / divisor for x in values(samples, contender, key)]
    return f"{min(v):.{digits}f}–{max(v):.{digits}f}" if v else "–"


def round_pairs(samples, a, b, key):
    """(a, b) of every round that measured both: the rounds ran side by side."""
    by_round = {s["round"]: float(s[key]) for s in samples.get(b, [])}
    return [(float(s[key]), by_round[s["round"]]) for s in samples.get(a, [])
            if s["round"] in by_round]


def paired_ratio(samples, a, b, key="run_ms"):
    """Median of the per-round ratios a/b."""
    ratios = [x / y for x, y in round_pairs(samples, a, b, key) if y > 0]
    return statistics.median(ratios) if ratios else None


def round_difference(samples, a, b, key):
    """Median of the per-round differences a - b."""
    differences = [x - y for x, y in round_pairs(samples, a, b, key)]
    return statistics.median(differences) if differences else None


def paired_difference(samples, a, b, key="startup_ms"):
    """Median of the differences a - b of samples taken one after the other."""
    left = values(samples, a, key)
    right = values(samples, b, key)
    differences = [x - y for x, y in zip(left, right)]
    return statistics.median(differences) if differences else 0


def verdict(ok):
    return "yes" if ok else "**no**"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("samples")
    parser.add_argument("output")
    parser.add_argument("--size-mib", type=int, required=True)
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--all-bytes", type=int, required=True)
    parser.add_argument("--main-bytes", type=int, required=True)
    parser.add_argument("--have-setup", type=int, required=True)
    parser.add_argument("--cores", default="?")
    parser.add_argument("--load", default="?")
    parser.add_argument("--results-page",
                        help="a file whose results block, between the bench-results markers, is rewritten")
    args = parser.parse_args()
    s = load(args.samples)

    def throughput(contender, nbytes):
        ms = median(s, contender, "run_ms")
        return f"{nbytes / MIB / (ms / 1000):.0f} MiB/s" if ms else "–"

    def per_gib(contender, key, nbytes):
        v = median(s, contender, key)
        return f"{v / (nbytes / GIB):.2f}" if v is not None else "–"

    rows = []
    head = ("| Measure | Contender | Median | Range | Throughput | Compared | Goal | Met |\n"
            "|---|---|---:|---:|---:|---|---|---|")
    u, n, a, b = (median(s, c, "run_ms") for c in ("update", "update_noflush", "copy", "cp"))
    # The goals hold for the update without the flush: the flush is what the
    # all-or-nothing swap costs on top, shown beside it.
    rows.append(f"| Update, 18 files | `update.exe` without its flushes "
                f"| {n:.0f} ms | {spread(s, 'update_noflush', 'run_ms')} ms "
                f"| {throughput('update_noflush', args.all_bytes)} | {n / a:.3f} × baseline A "
                f"(per round {paired_ratio(s, 'update_noflush', 'copy'):.3f}) | ≤ 1.00 × A "
                f"| {verdict(n <= a)} |")
    rows.append(f"| | the same, against baseline B | | | | {n / b:.3f} × baseline B "
                f"(per round {paired_ratio(s, 'update_noflush', 'cp'):.3f}) | aim ≤ 1.05 × B "
                f"| {verdict(n <= 1.05 * b)} |")
    rows.append(f"| | `update.exe`, its staged copies flushed before the swaps "
                f"| {u:.0f} ms | {spread(s, 'update', 'run_ms')} ms "
                f"| {throughput('update', args.all_bytes)} | {u / a:.3f} × baseline A "
                f"(per round {paired_ratio(s, 'update', 'copy'):.3f}), {u / b:.3f} × B; "
                f"the flushes {u - n:+.0f} ms | beside the goal | – |")
    rows.append(f"| | baseline A: `CopyFileA` + `SetFileTime` | {a:.0f} ms "
                f"| {spread(s, 'copy', 'run_ms')} ms | {throughput('copy', args.all_bytes)} | | | |")
    rows.append(f"| | baseline B: native `cp --preserve=timestamps` | {b:.0f} ms "
                f"| {spread(s, 'cp', 'run_ms')} ms | {throughput('cp', args.all_bytes)} "
                f"| A is {a / b:.2f} × B | | |")
    # The silent run, start to end, against the dialog's start-up and run
    # of the same round: what a deployment tool waits for either way.
    sv = median(s, "update_silent", "run_ms")
    if sv is not None:
        dialog_runs = {x["round"]: float(x["startup_ms"]) + float(x["run_ms"])
                       for x in s.get("update", [])}
        ratios = [float(x["run_ms"]) / dialog_runs[x["round"]]
                  for x in s.get("update_silent", []) if x["round"] in dialog_runs]
        ratio = statistics.median(ratios) if ratios else float("nan")
        dialog = statistics.median(dialog_runs.values()) if dialog_runs else float("nan")
        rows.append(f"| Silent update, start to end | `update.exe /verysilent` | {sv:.0f} ms "
                    f"| {spread(s, 'update_silent', 'run_ms')} ms "
                    f"| {throughput('update_silent', args.all_bytes)} "
                    f"| {ratio:.3f} × the dialog's start-up and run ({dialog:.0f} ms), per round "
                    f"| ≤ 1.00 × | {verdict(ratio <= 1.0)} |")
    su, se = median(s, "start_update", "startup_ms"), median(s, "start_empty", "startup_ms")
    starts = len(values(s, "start_update", "startup_ms"))
    fastest = min(values(s, "start_update", "startup_ms")) - min(values(s, "start_empty", "startup_ms"))
    rows.append(f"| Start-up, 24 drive letters ({starts} starts each) | `update.exe` | {su:.0f} ms "
                f"| {spread(s, 'start_update', 'startup_ms')} ms | "
                f"| {su - se:+.0f} ms against the empty dialog "
                f"(per pair {paired_difference(s, 'start_update', 'start_empty'):+.0f} ms, "
                f"fastest against fastest {fastest:+.0f} ms) "
                f"| ≤ +50 ms | {verdict(su - se <= 50)} |")
    rows.append(f"| | empty dialog | {se:.0f} ms | {spread(s, 'start_empty', 'startup_ms')} ms "
                f"| | | | |")
    mu, me = median(s, "update", "hwm_kib"), median(s, "empty", "hwm_kib")
    rows.append(f"| Peak memory (VmHWM) | `update.exe`, during the update | {mu:.0f} KiB "
                f"| {spread(s, 'update', 'hwm_kib')} KiB | | {mu - me:+.0f} KiB against the empty dialog "
                f"| ≤ +1024 KiB | {verdict(mu - me <= 1024)} |")
    rows.append(f"| | empty dialog with its message | {me:.0f} KiB | {spread(s, 'empty', 'hwm_kib')} KiB "
                f"| | | | |")
    # How soon the main dialog answers a message sent to it while the program
    # works, against the empty dialog pinged as long while it waits: the
    # longest wait of a run, whose median may exceed the empty dialog's by one
    # frame at 60 Hz.
    frame = 1000 / 60
    ae = median(s, "answer_empty", "answer_ms")
    answered = [(c, label) for c, label in (
        ("answer_update", "`update.exe`, Update to completion"),
        ("answer_install", "`setup.exe`, options OK to completion"))
        if median(s, c, "answer_ms") is not None]
    if ae is not None and answered:
        measure = "| Answer while working: longest wait for a sent `WM_NULL` in a run |"
        for contender, label in answered:
            x = median(s, contender, "answer_ms")
            late = sum(values(s, contender, "unanswered"))
            rows.append(f"{measure} {label} | {x:.1f} ms | {spread(s, contender, 'answer_ms', 1)} ms "
                        f"| | {x - ae:+.1f} ms against the empty dialog (per round "
                        f"{round_difference(s, contender, 'answer_empty', 'answer_ms'):+.1f} ms); "
                        f"longest gap between answers {median(s, contender, 'gap_ms'):.1f} ms, "
                        f"{median(s, contender, 'answers'):.0f} answers a run"
                        f"{f', {late:.0f} pings out of time' if late else ''} "
                        f"| ≤ +{frame:.1f} ms (a frame at 60 Hz) | {verdict(x <= ae + frame)} |")
            measure = "| |"
        rows.append(f"| | empty dialog, waiting as long as the update ran "
                    f"| {ae:.1f} ms | {spread(s, 'answer_empty', 'answer_ms', 1)} ms | "
                    f"| longest gap between answers {median(s, 'answer_empty', 'gap_ms'):.1f} ms, "
                    f"{median(s, 'answer_empty', 'answers'):.0f} answers a run | | |")
    if args.have_setup:
        # As for the update, the goals hold for the install that does not
        # wait for the disk; the flush of its copies and of its journal, which
        # keep a committed install whole through a power cut, is shown beside.
        n, i, c = (median(s, x, "run_ms") for x in ("install_noflush", "install", "install_baseline"))
        rows.append(f"| Install, 12 files, record and 3 shortcuts | `setup.exe` without its flushes, "
                    f"options OK to completion "
                    f"| {n:.0f} ms | {spread(s, 'install_noflush', 'run_ms')} ms "
                    f"| {throughput('install_noflush', args.main_bytes)} "
                    f"| {n / c:.3f} × baseline A (per round "
                    f"{paired_ratio(s, 'install_noflush', 'install_baseline'):.3f}) "
                    f"| ≤ 1.10 × A | {verdict(n <= 1.10 * c)} |")
        rows.append(f"| | `setup.exe`, its copies and journal flushed before the commit "
                    f"| {i:.0f} ms | {spread(s, 'install', 'run_ms')} ms "
                    f"| {throughput('install', args.main_bytes)} "
                    f"| {i / c:.3f} × baseline A (per round "
                    f"{paired_ratio(s, 'install', 'install_baseline'):.3f}); the flushes {i - n:+.0f} ms "
                    f"| beside the goal | – |")
        k = median(s, "install", "copy_ms")
        if k is not None and k > 0:
            rows.append(f"| | `setup.exe`, its copy run alone (to the first step after it) "
                        f"| {k:.0f} ms | {spread(s, 'install', 'copy_ms')} ms "
                        f"| {args.main_bytes / MIB / (k / 1000):.0f} MiB/s | {k / c:.3f} × baseline A "
                        f"| | |")
        rows.append(f"| | baseline A: the same 12 files (`CopyFileA` + `SetFileTime`), the same "
                    f"record, the same 3 shortcuts (`IShellLinkA`), the completion message "
                    f"| {c:.0f} ms | {spread(s, 'install_baseline', 'run_ms')} ms "
                    f"| {throughput('install_baseline', args.main_bytes)} | | | |")
        gib = args.main_bytes / GIB
        np_, ip, cp = (median(s, x, "cpu_s") for x in ("install_noflush", "install", "install_baseline"))
        rows.append(f"| Install, processor time per GiB | `setup.exe` without its flushes "
                    f"| {np_ / gib:.2f} s "
                    f"| {spread_per(s, 'install_noflush', 'cpu_s', gib)} s | "
                    f"| baseline A's {cp / gib:.2f} s (per round "
                    f"{1000 * round_difference(s, 'install_noflush', 'install_baseline', 'cpu_s'):+.0f} ms a run); wineserver "
                    f"{per_gib('install_noflush', 'server_cpu_s', args.main_bytes)} s against "
                    f"{per_gib('install_baseline', 'server_cpu_s', args.main_bytes)} s "
                    f"| ≤ baseline A | {verdict(np_ <= cp)} |")
        rows.append(f"| | `setup.exe`, flushed | {ip / gib:.2f} s "
                    f"| {spread_per(s, 'install', 'cpu_s', gib)} s | | | beside the goal | – |")
        rows.append(f"| | baseline A, as above | {cp / gib:.2f} s "
                    f"| {spread_per(s, 'install_baseline', 'cpu_s', gib)} s | | | | |")
    else:
        rows.append("| Install | `setup.exe` | not measured: this build has no setup.exe | | | | | |")

    cpu_head = ("| Contender | Program CPU s/GiB | wineserver CPU s/GiB |\n|---|---:|---:|")
    cpu_rows = [f"| `update.exe` update | {per_gib('update', 'cpu_s', args.all_bytes)} "
                f"| {per_gib('update', 'server_cpu_s', args.all_bytes)} |",
                f"| `update.exe` without its flushes | {per_gib('update_noflush', 'cpu_s', args.all_bytes)} "
                f"| {per_gib('update_noflush', 'server_cpu_s', args.all_bytes)} |",
                f"| baseline A, 18 files | {per_gib('copy', 'cpu_s', args.all_bytes)} "
                f"| {per_gib('copy', 'server_cpu_s', args.all_bytes)} |"]
    if args.have_setup:
        cpu_rows += [f"| `setup.exe` install | {per_gib('install', 'cpu_s', args.main_bytes)} "
                     f"| {per_gib('install', 'server_cpu_s', args.main_bytes)} |",
                     f"| `setup.exe` without its flushes "
                     f"| {per_gib('install_noflush', 'cpu_s', args.main_bytes)} "
                     f"| {per_gib('install_noflush', 'server_cpu_s', args.main_bytes)} |",
                     f"| baseline A, 12 files, record, shortcuts "
                     f"| {per_gib('install_baseline', 'cpu_s', args.main_bytes)} "
                     f"| {per_gib('install_baseline', 'server_cpu_s', args.main_bytes)} |"]

    try:
        wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    except OSError:
        wine = "wine"
    when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    summary = (
        f"Measured {when} by `bash bench/run.sh --size-mib {args.size_mib} --runs {args.runs}`: "
        f"{args.all_bytes / MIB:.0f} MiB in 18 files ({args.main_bytes / MIB:.0f} MiB in the "
        f"12 of the main list), medians of {args.runs} rounds in turning order, {wine}, "
        f"{args.cores} cores, load average {args.load} at the end. "
        "Times run from the press of the button to the completion message on screen; "
        "start-up from process creation to the main dialog visible.")
    text = "\n".join([
        "# Benchmark results",
        "",
        summary,
        "",
        head,
        *rows,
        "",
        "Processor time during the run, per GiB copied (the host's accounting, 10 ms steps):",
        "",
        cpu_head,
        *cpu_rows,
        "",
    ])
    with open(args.output, "w") as out:
        out.write(text)
    print(text)
    if args.results_page:
        replace_block(args.results_page, "\n".join([summary, "", head, *rows]))


BEGIN = "<!-- bench-results:begin -->"
END = "<!-- bench-results:end -->"


def replace_block(path, block):
    """Puts the table between the page's markers, each a line of its own (a
    marker quoted in the page's text is not one); a page without both, in
    that order, is left as it is and named on stderr."""
    text = open(path).read()
    begin = re.search(f"^{re.escape(BEGIN)}$", text, re.MULTILINE)
    end = re.search(f"^{re.escape(END)}$", text, re.MULTILINE)
    if not begin or not end or end.start() < begin.end():
        print(f"report: {path} has no results block; left as it is", file=sys.stderr)
        return
    text = text[:begin.end()] + "\n" + block + "\n" + text[end.start():]
    with open(path, "w") as out:
        out.write(text)


if __name__ == "__main__":
    sys.exit(main())
