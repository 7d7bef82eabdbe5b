#!/bin/sh
# Prints this machine's own apt entries of type `deb` as one-line entries
# ("deb [signed-by=KEYRING] URI SUITE COMPONENT..."), from both forms apt reads:
# /etc/apt/sources.list and *.list files (one line each) and *.sources files (deb822
# stanzas with Types, URIs, Suites, Components and Signed-By). Disabled stanzas
# (Enabled: no) and commented lines are left out; options other than signed-by are kept
# in one-line entries as they stand.
# Usage: scripts/apt-entries.sh [APT_ETC]   (default /etc/apt)
etc=${1:-/etc/apt}
for file in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -e 's/#.*//' "$file" | awk '$1 == "deb" { $1 = "deb"; print }'
done
for file in "$etc"/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  # A stanza ends at an empty line; continuation lines (a leading blank) join the field.
  sed -e '/^[[:space:]]*#/d' "$file" | awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && uris != "" && suites != "" && enabled !~ /^[Nn]o$/) {
        n = split(uris, u, " "); m = split(suites, s, " ")
        opt = (signed != "" && signed !~ /^-----BEGIN/) ? "[signed-by=" signed "] " : ""
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
          print "deb " opt u[i] " " s[j] (components != "" ? " " components : "")
      }
      types = uris = suites = components = signed = enabled = ""; field = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { value = $0; sub(/^[ \t]+/, "", value)
               if (field == "uris") uris = uris " " value
               else if (field == "suites") suites = suites " " value
               else if (field == "components") components = components " " value
               next }
    {
      name = tolower($0); sub(/:.*/, "", name)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
      field = name
      if (name == "types") types = value
      else if (name == "uris") uris = value
      else if (name == "suites") suites = value
      else if (name == "components") components = value
      else if (name == "signed-by") signed = value
      else if (name == "enabled") enabled = value
    }
    END { flush() }'
done
