#!/usr/bin/env python3
"""Writes a church roster CSV of N persons (default 10,000): one row per person, households of four
(head, wife, two children), by household id, with dates in three styles, phones and e-mail addresses.

    python3 bench/import/make_roster.py roster10k.csv [PERSONS]
"""
import sys

path = sys.argv[1]
persons = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
roles = ["Head", "Wife", "Son", "Daughter"]
wards = ["North Ward", "South Ward", "East Ward", "West Ward", "Central"]
with open(path, "w", encoding="utf-8", newline="") as out:
    out.write("Household ID,First name,Last name,Relationship,DOB,Mobile,Email,Street,City,Ward\r\n")
    for i in range(persons):
        h, p = divmod(i, 4)
        year = 1950 + (h % 40) + p * 20 if p < 2 else 1985 + (h % 25) + p
        month, day = 1 + h % 12, 1 + h % 28
        dob = [f"{day:02d}/{month:02d}/{year}", f"{year}-{month:02d}-{day:02d}", f"{day} Mar {year}"][i % 3]
        phone = f"0471 {h:07d}" if p == 0 else (f"98470{h:05d}" if p == 1 else "")
        email = f"family{h}@example.org" if p == 0 else ""
        street = f"\"{h} Church Road\nFlat {p}\"" if p == 0 else ""
        city = "Kottayam" if p == 0 else ""
        ward = wards[h % len(wards)] if p == 0 else ""
        out.write(f"H{h},Person{i},Family{h},{roles[p]},{dob},{phone},{email},{street},{city},{ward}\r\n")
