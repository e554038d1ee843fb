#!/usr/bin/python3
"""Edits a backup workbook the way an office does in LibreOffice Calc, then saves it as .xlsx.

    libreoffice_edit.py IN.xlsx OUT.xlsx PROFILE_DIR

Members: an "S.No." column inserted before column A and a "notes" column before D. MemberFamilies:
dates of birth typed (as at the keyboard, so the cell's format decides whether the input stays
text) into the rows of family member codes 101 to 106, a phone number with a leading zero typed for
107, then the sheet sorted by name with its header row inside the sorted range. Exit 0 when saved.
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

TYPED_DATES = {101: "17.09.1986", 102: "20 Oct 1989", 103: "1958/12/18", 104: "31/02/1990", 105: "10/20/1989",
               106: "5-3-2001"}
TYPED_PHONE = {107: "05550100001"}


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def main(source, target, profile):
    pipe = "kinfolio-edit-%d" % os.getpid()
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                               "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(600):
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if office.poll() is not None:
                    sys.exit("LibreOffice stopped before it could be reached")
                time.sleep(0.1)
        if ctx is None:
            sys.exit("LibreOffice could not be reached")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))

        members = doc.Sheets.getByName("Members")
        members.Columns.insertByIndex(0, 1)
        members.getCellByPosition(0, 0).setString("S.No.")
        members.Columns.insertByIndex(3, 1)
        members.getCellByPosition(3, 0).setString("notes")
        members.getCellByPosition(3, 1).setString("call back")

        families = doc.Sheets.getByName("MemberFamilies")
        cursor = families.createCursor()
        cursor.gotoEndOfUsedArea(False)
        last_column, last_row = cursor.RangeAddress.EndColumn, cursor.RangeAddress.EndRow
        header = [families.getCellByPosition(c, 0).getString() for c in range(last_column + 1)]
        code_column = header.index("family_member_code")
        rows = {int(families.getCellByPosition(code_column, r).getValue()): r for r in range(1, last_row + 1)}

        controller = doc.getCurrentController()
        controller.setActiveSheet(families)
        frame = controller.getFrame()
        dispatcher = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)

        def type_into(column, row, text):
            controller.select(families.getCellByPosition(column, row))
            dispatcher.executeDispatch(frame, ".uno:EnterString", "", 0, (prop("StringName", text),))

        for code, text in TYPED_DATES.items():
            type_into(header.index("date_of_birth"), rows[code], text)
        for code, text in TYPED_PHONE.items():
            type_into(header.index("phone_number"), rows[code], text)

        field = uno.createUnoStruct("com.sun.star.table.TableSortField")
        field.Field = header.index("family_member_name")
        field.IsAscending = True
        everything = families.getCellRangeByPosition(0, 0, last_column, last_row)
        everything.sort((prop("SortFields", uno.Any("[]com.sun.star.table.TableSortField", (field,))),
                         prop("ContainsHeader", False)))

        doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", "Calc MS Excel 2007 XML"),))
        try:
            doc.close(True)
            desktop.terminate()
        except Exception:
            pass  # the office may go away while it answers
    finally:
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main(*sys.argv[1:4])
