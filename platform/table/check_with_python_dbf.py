#!/usr/bin/env python3
"""Reads the tables our engine wrote with Debian's python3-dbf and compares
every record with the expectation the test wrote beside it (name.json), and,
where the expectation lists one, the structure: field names, types, widths and
decimals in order.

Usage: check_with_python_dbf.py <folder>
"""
import datetime
import glob
import json
import os
import sys

try:
    import dbf
except ImportError:
    # The Debian package belongs to the system interpreter.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise


def same(want, got):
    if isinstance(want, bool) or want is None:
        return want == got
    if isinstance(want, (int, float)):
        return got is not None and abs(float(got) - want) < 1e-9
    if isinstance(got, datetime.date):
        return want == got.strftime("%Y%m%d")
    if got is None:
        return want == ""
    return want.rstrip() == str(got).rstrip()


def check_structure(table, want):
    faults = []
    names = table.field_names
    if len(names) != len(want):
        faults.append("%d fields, expected %d" % (len(names), len(want)))
    for n, (name, field) in enumerate(zip(names, want), 1):
        info = table.field_info(name)
        kind = info.field_type if isinstance(info.field_type, str) else chr(info.field_type)
        got = (name.upper(), kind, info.length, info.decimal)
        expected = (field["name"].upper(), field["type"], field["len"], field["dec"])
        if got != expected:
            faults.append("field %d: %r, expected %r" % (n, got, expected))
    return faults


def check(expect_path):
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)
    table_path = os.path.join(os.path.dirname(expect_path), expect["table"])
    faults = []
    table = dbf.Table(table_path)
    table.open(dbf.READ_ONLY)
    try:
        if "structure" in expect:
            faults += check_structure(table, expect["structure"])
        records = list(table)
        if len(records) != len(expect["records"]):
            faults.append("%d records, expected %d" % (len(records), len(expect["records"])))
        for n, (rec, want) in enumerate(zip(records, expect["records"]), 1):
            if dbf.is_deleted(rec) != want["deleted"]:
                faults.append("record %d: deletion flag" % n)
            for name, value in want["fields"].items():
                got = rec[name.lower()]
                if not same(value, got):
                    faults.append("record %d field %s: %r, expected %r" % (n, name, got, value))
    finally:
        table.close()
    return faults


def main():
    folder = sys.argv[1]
    files = sorted(glob.glob(os.path.join(folder, "*.json")))
    differ = []
    for path in files:
        try:
            faults = check(path)
        except Exception as e:  # a table the reader refuses is a fault of that table
            faults = ["unreadable: %s" % e]
        name = os.path.basename(path)
        if faults:
            differ.append(name)
            print("python3-dbf: %s: %s" % (name, "; ".join(faults[:10])))
    # The last line is the summary.
    if not files:
        print("python3-dbf: no tables to check in " + folder)
        return 1
    if differ:
        print("python3-dbf: %d of %d tables read back NOT as written: %s" % (len(differ), len(files), ", ".join(differ)))
        return 1
    print("python3-dbf: all %d tables read back as written" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
