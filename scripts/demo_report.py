#!/usr/bin/env python3
"""What one of the demo's installations holds, read with independent tools:
the version records and firm tables with Debian's python3-dbf, the registry
with Wine's reg (through wine64 itself), the links with lnkinfo, the kit
archive with unzip and zipinfo, the reports and QOR's start log from 1250.

Usage: demo_report.py <demo-folder> <road>   (road: upgrade or velmarch)
       demo_report.py <demo-folder> <road> verdict <walk-status>
The second form prints one line: whether the road ended as a user expects
(the walk's status from qordemo, then the installation as the kit promises it).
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
    demo = os.path.abspath(demo)  # Wine takes the prefix only as an absolute path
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
        # zipinfo -z prints the comment between the archive's name and its size line.
        lines = run(["zipinfo", "-z", a]).splitlines()
        end = next((i for i, l in enumerate(lines) if l.startswith("Zip file size:")), len(lines))
        print("    comment: " + (" / ".join(lines[1:end]) or "(none)"))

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


def first_value(path, field):
    """A field of a table's first record as text, or None."""
    if not path:
        return None
    try:
        table = dbf.Table(path, codepage="cp852")
        table.open(dbf.READ_ONLY)
        try:
            for record in table:
                v = record[field]
                return str(v).strip() if v is not None else ""
        finally:
            table.close()
    except Exception:
        return None
    return None


def verdict(demo, road, walk_status):
    demo = os.path.abspath(demo)  # Wine takes the prefix only as an absolute path
    files = os.path.join(demo, "files", road)
    program = os.path.join(files, "QOR2025")
    kit = os.path.join(program, "install") if road == "velmarch" else os.path.join(files, "kit")
    database = os.path.join(demo, "X", road, "Dane QOR")
    kit_qor = first_value(find(kit, "wk.dbf"), "qor")
    kit_baza = first_value(find(kit, "wb.dbf"), "baza")
    faults = []
    if walk_status != "0":
        faults.append("the walk failed (status %s, see %s-road.txt)" % (walk_status, road))
    program_qor = first_value(find(program, "wersja.dbf"), "qor")
    if program_qor != kit_qor:
        faults.append("program folder at %s, not %s" % (program_qor, kit_qor))
    if not find(program, "DllOk.txt"):
        faults.append("no DllOk.txt in the program folder")
    db_baza = first_value(find(database, "wersja.dbf"), "baza")
    db_ok = first_value(find(database, "wersja.dbf"), "ok")
    if db_baza != kit_baza or db_ok != "T":
        faults.append("database at %s with ok %s, not %s with T" % (db_baza, db_ok, kit_baza))
    install = find(database, "install.dbf")
    numbers = []
    if install:
        _, rs, _ = rows(install, ["nr"])
        numbers = [r.lstrip("*").strip() for r in rs if not r.startswith("*")]
    behind = []
    for nr in numbers:
        firm = find(database, "firma" + nr)
        baza = first_value(find(firm, "wersja.dbf") if firm else None, "baza")
        if baza != kit_baza:
            behind.append("%s at %s" % (nr, baza))
    if not numbers:
        faults.append("no firm in install.dbf")
    if behind:
        faults.append("firms behind: " + ", ".join(behind))
    inst = find(database, "install")
    if not (inst and find(inst, "%s.zip" % kit_qor)):
        faults.append("no kit archive install\\%s.zip in the database" % kit_qor)
    env = dict(os.environ, WINEPREFIX=os.path.join(demo, "prefix"), WINEDEBUG="-all")
    out = run(["/usr/lib/wine/wine64", "reg", "query", "HKCU\\Software\\Tarvolex\\Qor\\" + YEAR, "/v",
               "Wersja_Programu"], env)
    if kit_qor not in out:
        faults.append("the registry does not record %s" % kit_qor)
    if road == "velmarch":
        starts = find(program, "qor_starts.txt")
        if not (starts and "arg=/I" in text1250(starts)):
            faults.append("QOR was not started again with /I")
        if find(program, "qor.bak"):
            faults.append("qor.bak is left in the program folder")
    if faults:
        print("%s road: NOT as a user expects: %s" % (road, "; ".join(faults)))
        return 1
    print("%s road: as a user expects: program folder and registry at %s, database %s finished with firms %s, "
          "kit archive %s.zip kept%s" % (road, kit_qor, kit_baza, ", ".join(numbers), kit_qor,
                                         ", QOR started again with /I" if road == "velmarch" else ""))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[3] == "verdict":
        sys.exit(verdict(sys.argv[1], sys.argv[2], sys.argv[4]))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    report(sys.argv[1], sys.argv[2])
