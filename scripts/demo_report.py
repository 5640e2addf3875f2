#!/usr/bin/env python3
"""What one of the demo's installations holds, read with independent tools:
the version records and firm tables with Debian's python3-dbf, the registry
with Wine's reg (through wine64 itself), the links with lnkinfo, the kit
archive with unzip and zipinfo, the reports and QOR's start log from 1250.

Usage: demo_report.py <demo-folder> <road>   (road: upgrade or velmarch)
"""
import glob
import os
import subprocess
import sys

try:
    import dbf
except ImportError:
    # The Debian package belongs to the system interpreter.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

YEAR = "2025"
FIRM_TABLES = ["firma", "ks_dok", "ks_kor", "p_dat", "st_fn", "sam_rej", "ksef_nip"]


def find(folder, name):
    """A file of folder by its name in any letter case, or None."""
    if not os.path.isdir(folder):
        return None
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    return None


def rows(path, fields=None):
    """The rows of a table as lists of texts (deleted rows marked)."""
    table = dbf.Table(path, codepage="cp852")
    table.open(dbf.READ_ONLY)
    try:
        names = fields or list(table.field_names)
        out = []
        for record in table:
            values = []
            for n in names:
                if n not in table.field_names:
                    values.append("-")
                    continue
                v = record[n]
                values.append(str(v).rstrip() if v is not None else "")
            out.append(("*" if dbf.is_deleted(record) else "") + " | ".join(values))
        return names, out, len(table.field_names)
    finally:
        table.close()


def show_table(label, path, fields=None):
    if not path or not os.path.exists(path):
        print("  %s: missing" % label)
        return
    try:
        names, rs, count = rows(path, fields)
    except Exception as e:  # a table the reader cannot open is worth seeing too
        print("  %s: unreadable (%s)" % (label, e))
        return
    print("  %s (%d fields) [%s]" % (label, count, ", ".join(names)))
    for r in rs:
        print("    " + r)


def field_count(path):
    try:
        table = dbf.Table(path, codepage="cp852")
        table.open(dbf.READ_ONLY)
        n = len(table.field_names)
        table.close()
        return str(n)
    except Exception:
        return "-"


def text1250(path):
    with open(path, "rb") as f:
        return f.read().decode("cp1250", errors="replace")


def run(cmd, env=None):
    r = subprocess.run(cmd, capture_output=True, env=env)
    return (r.stdout + r.stderr).decode("utf-8", errors="replace")


def section(title):
    print("\n== " + title)


def report(demo, road):
    files = os.path.join(demo, "files", road)
    program = os.path.join(files, "QOR2025")
    kit = os.path.join(program, "install") if road == "velmarch" else os.path.join(files, "kit")
    database = os.path.join(demo, "X", road, "Dane QOR")
    prefix = os.path.join(demo, "prefix")

    section("versions (python3-dbf)")
    show_table("kit wk.dbf", find(kit, "wk.dbf"))
    show_table("kit wb.dbf", find(kit, "wb.dbf"))
    show_table("program folder wersja.dbf", find(program, "wersja.dbf"))
    dll_ok = find(program, "DllOk.txt")
    print("  program folder DllOk.txt: %s" % ("present" if dll_ok else "missing"))
    show_table("program folder baza.dbf", find(program, "baza.dbf"))
    show_table("database wersja.dbf", find(database, "wersja.dbf"))
    install = find(database, "install.dbf")
    numbers = []
    if install:
        _, rs, _ = rows(install, ["nr"])
        numbers = [r.lstrip("*").strip() for r in rs]
    for nr in numbers:
        firm = find(database, "firma" + nr)
        show_table("firm %s wersja.dbf" % nr, find(firm, "wersja.dbf") if firm else None, ["baza", "nr", "wariant", "ok"])
        if firm:
            counts = ["%s %s" % (t, field_count(find(firm, t + ".dbf") or "")) for t in FIRM_TABLES]
            print("    fields: " + ", ".join(counts))

    section("shared tables")
    public = find(database, "public")
    for t in ["wpit", "puter", "firmy"]:
        path = find(public, t + ".dbf") if public else None
        if path:
            names, rs, count = rows(path)
            print("  public\\%s.dbf: %d fields, %d rows (%d deleted)" % (t, count, len(rs), sum(r.startswith("*") for r in rs)))
    pub_dat = find(public, "pub_dat.dbf") if public else None
    if pub_dat:
        show_table("public\\pub_dat.dbf", pub_dat)
    pit = find(database, "pit")
    if pit:
        print("  pit\\ index files: %s" % (", ".join(sorted(os.path.basename(p) for p in glob.glob(os.path.join(pit, "*.cdx")))) or "none"))

    section("station record (str\\nazwy.dbf) and the program folder's setings\\station.dbf")
    strf = find(database, "str")
    show_table("str\\nazwy.dbf", find(strf, "nazwy.dbf") if strf else None)
    setings = find(program, "setings")
    show_table("setings\\station.dbf", find(setings, "station.dbf") if setings else None)

    section("program folder")
    if os.path.isdir(program):
        folders = sorted(e for e in os.listdir(program) if os.path.isdir(os.path.join(program, e)))
        print("  %d folders: %s" % (len(folders), " ".join(folders)))
        top = sorted(e for e in os.listdir(program) if os.path.isfile(os.path.join(program, e)))
        print("  files: %s" % " ".join(top))
        temp = find(program, "temp")
        print("  temp\\: %s" % (" ".join(sorted(os.listdir(temp))) if temp else "missing"))

    section("registry (wine64 reg query)")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    for key in ["HKCU\\Software\\Tarvolex\\Qor\\" + YEAR,
                "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QOR" + YEAR]:
        out = run(["/usr/lib/wine/wine64", "reg", "query", key], env).replace("\r", "").strip()
        print("  " + key + ":")
        for line in out.splitlines():
            if line.strip() and not line.startswith("HKEY_"):
                print("    " + line.strip())

    section("links (lnkinfo)")
    links = sorted(glob.glob(os.path.join(files, "Pulpit", "*.lnk")) +
                   glob.glob(os.path.join(files, "Menu Start", "**", "*.lnk"), recursive=True))
    if not links:
        print("  none")
    for link in links:
        print("  " + os.path.relpath(link, files))
        for line in run(["lnkinfo", link]).splitlines():
            s = line.strip()
            if s.split(":")[0].strip() in ("Local path", "Working directory", "Command line arguments", "Description",
                                    "Relative path"):
                print("    %s: %s" % (s.split(":", 1)[0].strip(), s.split(":", 1)[1].strip()))

    section("kit archive in the database's install\\ (unzip -l, zipinfo -z)")
    inst = find(database, "install")
    archives = sorted(glob.glob(os.path.join(inst, "*"))) if inst else []
    if not archives:
        print("  none")
    for a in archives:
        print("  " + os.path.basename(a))
        listing = run(["unzip", "-l", a])
        with open(os.path.join(demo, "%s-%s.txt" % (road, os.path.basename(a))), "w") as f:
            f.write(listing)
        folders = {}
        for line in listing.splitlines()[3:-2]:
            name = line.split(None, 3)[-1] if len(line.split(None, 3)) == 4 else ""
            head = name.split("/")[0] + "/" if "/" in name else "(kit root)"
            folders[head] = folders.get(head, 0) + 1
        print("    entries by folder: " + ", ".join("%s %d" % kv for kv in sorted(folders.items())))
        print("    " + listing.strip().splitlines()[-1].strip())
        print("    comment: " + run(["zipinfo", "-z", a]).strip().splitlines()[-1])

    section("reports (1250)")
    for label, path in [("kit error.log", find(kit, "error.log")),
                        ("public\\ins_raport.txt", find(public, "ins_raport.txt") if public else None),
                        ("public\\hif_raport.rtf", find(public, "hif_raport.rtf") if public else None)]:
        if not path:
            print("  %s: none" % label)
            continue
        print("  %s:" % label)
        for line in text1250(path).splitlines():
            print("    " + line)
    for nr in numbers:
        firm = find(database, "firma" + nr)
        rep = find(firm, "ins_raport.txt") if firm else None
        if rep:
            print("  firma%s\\ins_raport.txt:" % nr)
            for line in text1250(rep).splitlines():
                print("    " + line)

    section("how QOR was started (the stand-in's qor_starts.txt)")
    starts = find(program, "qor_starts.txt")
    if not starts:
        print("  not started")
    else:
        for line in text1250(starts).splitlines():
            print("    " + line)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    report(sys.argv[1], sys.argv[2])
