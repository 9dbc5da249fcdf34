#!/usr/bin/env bash
# The Windows programs against a real server under Wine: the Firebird 3 server of scripts/firebird-server.sh,
# reached through the tests' forwarding fbclient.dll (tests/windows/forwarding) in a copy of the program's
# folder. Each run ends with the README's status and its texts, never a crash, and the database is checked
# afterwards. Called by test-windows.sh, which gives it Wine's prefix and a screen (WINEPREFIX, DISPLAY).
#
#   scripts/test-windows-upgrade.sh PROGRAM_FOLDER [--screenshot FILE.png]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

stage=${1:?usage: test-windows-upgrade.sh PROGRAM_FOLDER [--screenshot FILE.png]}
screenshot=
if [ "${2:-}" = "--screenshot" ]; then screenshot=$3; fi
: "${WINEPREFIX:?}" "${DISPLAY:?}"

fail() { echo "test-windows-upgrade: $*" >&2; exit 1; }

"$ROOT/scripts/firebird-server.sh" start >/dev/null
ISQL=(isql-fb -q -user SYSDBA -password pomelarix)
# A crash ends the program at once, its report on standard error, instead of waiting on Wine's dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w

app=$(mktemp -d)
work=/tmp/abd-tests/wine
trap 'rm -rf "$app"' EXIT
cp -r "$stage/." "$app/"
cp "$("$ROOT/scripts/forwarding-client.sh" "$app/forwarding")" "$app/fbclient.dll"
rm -rf "$work"
mkdir -p "$work"
chmod 777 "$work"

# A Lortu database at version 1 at FILE, its backups in FOLDER, changed by the SQL given.
lortu() {
  local file=$1 folder=$2 variant=${3:-}
  mkdir -p "$(dirname "$file")" "$folder"
  chown -R firebird:firebird "$work"
  printf "CREATE DATABASE '127.0.0.1:%s' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;\n" "$file" \
    | "${ISQL[@]}" -ch UTF8
  { cat "$ROOT/demo/lortu-v1.sql"
    printf "\nUPDATE CONFIGURAR SET PASTA_BACKUP = '%s/' WHERE ID = 1;\n%s\nCOMMIT;\n" "$folder" "$variant"
  } | "${ISQL[@]}" -ch UTF8 "127.0.0.1:$file"
}

# One value of a query on the database at FILE.
scalar() {
  printf 'SET HEADING OFF;\n%s\n' "$2" | "${ISQL[@]}" -ch UTF8 "127.0.0.1:$1" | awk 'NF { print $1; exit }'
}

# The terminal program with the arguments given; sets out, err and status.
run_console() {
  set +e
  out=$(ISC_PASSWORD=pomelarix timeout 600 wine "$app/atualizar-banco-dados-console.exe" --servidor 127.0.0.1 \
    "$@" </dev/null 2>"$work/stderr")
  status=$?
  set -e
  err=$(cat "$work/stderr")
  if grep -q 'Unhandled exception' <<<"$out$err"; then fail "crashed, status $status: $err"; fi
}

expect() {
  local case=$1 want=$2
  [ "$status" = "$want" ] || fail "$case: status $status, not $want: $err"$'\n'"$(tail -n 20 <<<"$out")"
}

# A whole run, the names accented as administrators name their folders: version 5, the backup before the
# steps and the compaction's, each under the database's own name.
db="$work/Contábil/LORTU Ação.fdb"
backups="$work/Cópias de Segurança"
lortu "$db" "$backups"
run_console --banco-dados "$db"
expect "a whole run" 0
grep -qx '\[status\] Concluído.' <<<"$out" || fail "a whole run: no Concluído.: $(tail -n 5 <<<"$out")"
[ "$(scalar "$db" 'SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;')" = 5 ] || fail "a whole run: not at version 5"
[ "$(scalar "$db" 'SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;')" = 0 ] || fail "a whole run: left shut down"
ls "$backups" | grep -q '^LORTU Ação\.fdb\.[0-9]\{8\}\.[0-9]\{4\}\.versao\.1\.fbk$' \
  || fail "a whole run: no backup of version 1 in $backups: $(ls "$backups")"

# The rehearsal: every step would apply, the database as it was.
db="$work/Ensaio/LORTU.fdb"
lortu "$db" "$work/Ensaio"
run_console --banco-dados "$db" --ensaio
expect "the rehearsal" 0
grep -qx '\[atualizar\] Ensaio concluído: todas as versões seriam aplicadas.' <<<"$out" \
  || fail "the rehearsal: $(tail -n 5 <<<"$out")"
[ "$(scalar "$db" 'SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;')" = 1 ] || fail "the rehearsal changed the version"

# Somebody attached: refused, nothing done.
db="$work/Ocupado/LORTU.fdb"
lortu "$db" "$work/Ocupado"
mkfifo "$work/hold"
"${ISQL[@]}" "127.0.0.1:$db" <"$work/hold" >/dev/null 2>&1 &
holder=$!
exec 7>"$work/hold"
echo 'SELECT 1 FROM RDB$DATABASE;' >&7
until [ "$(scalar "$db" 'SELECT COUNT(*) - 1 FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0;')" -ge 1 ]; do
  kill -0 "$holder" 2>/dev/null || fail "the attachment that stands for a user ended"
  sleep 0.2
done
run_console --banco-dados "$db"
exec 7>&-
wait "$holder" || true
expect "somebody attached" 3
grep -qx '\[mensagem\] Usuário conectado: 1' <<<"$out" || fail "somebody attached: $out"
[ "$(scalar "$db" 'SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;')" = 1 ] || fail "somebody attached: changed"
[ -z "$(ls "$work/Ocupado" | grep '\.fbk$' || true)" ] || fail "somebody attached: a backup was made"

# A step that fails: a domain that version 5 creates is there already; the database stays at version 4.
db="$work/Falha/LORTU.fdb"
lortu "$db" "$work/Falha" 'CREATE DOMAIN DM_CHAR_01 AS CHAR(1);'
run_console --banco-dados "$db" --sem-backup --sem-compactar
expect "a failing step" 4
grep -qF 'unsuccessful metadata update' <<<"$out" || fail "a failing step: the server's words are missing"
[ "$(scalar "$db" 'SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;')" = 4 ] || fail "a failing step: not at version 4"
[ "$(scalar "$db" 'SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;')" = 0 ] || fail "a failing step: left shut down"

# A database that is not there: status 1, the server's words on standard error.
run_console --banco-dados "$work/Não há/LORTU.fdb"
expect "a missing database" 1
grep -qF "I/O error during \"open\" operation for file \"$work/Não há/LORTU.fdb\"" <<<"$err" \
  || fail "a missing database: $err"

# The session's end while a step works: the terminal program, which has no window to show, answers Windows'
# question through a hidden one. The session waits (wineboot's end is refused), the run ends in order at once
# with the shut-down's status (128 + 102), the committed step kept and the database online.
db="$work/Sessao/LORTU.fdb"
lortu "$db" "$work/Sessao" "SET TERM ^ ;
CREATE TRIGGER TR_CONFIGURAR_VERSAO_2 FOR CONFIGURAR AFTER UPDATE AS
BEGIN
  IF (NEW.VERSAO_BANCO_DADOS = 2) THEN RDB\$SET_CONTEXT('USER_TRANSACTION', 'ABD_LENTO', '1');
END^
CREATE TRIGGER TR_COMMIT_LENTO ON TRANSACTION COMMIT AS
DECLARE T0 TIMESTAMP;
BEGIN
  IF (RDB\$GET_CONTEXT('USER_TRANSACTION', 'ABD_LENTO') = '1') THEN
  BEGIN
    T0 = CAST('NOW' AS TIMESTAMP);
    WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 4000) DO T0 = T0;
  END
END^
SET TERM ; ^"
(code=0
ISC_PASSWORD=pomelarix timeout 600 wine "$app/atualizar-banco-dados-console.exe" --servidor 127.0.0.1 \
  --banco-dados "$db" </dev/null >"$work/session.out" 2>"$work/session.err" || code=$?
echo "$code" >"$work/session.status") &
until grep -q 'SET VERSAO_BANCO_DADOS = 2' "$work/session.out" 2>/dev/null; do
  [ ! -e "$work/session.status" ] || fail "the session's end: the run ended first: $(cat "$work/session.err")"
  sleep 0.1
done
if wine wineboot --end-session; then fail "the session's end: the session did not wait for the run"; fi
wait
status=$(cat "$work/session.status")
out=$(cat "$work/session.out")
err=$(cat "$work/session.err")
if grep -q 'Unhandled exception' <<<"$out$err"; then fail "the session's end: crashed: $err"; fi
expect "the session's end" 230
grep -qF 'desligamento do Windows recebido: a atualização para assim que puder' <<<"$err" \
  || fail "the session's end: $err"
grep -qx '\[atualizar\] Atualização interrompida.' <<<"$out" || fail "the session's end: $(tail -n 5 <<<"$out")"
[ "$(scalar "$db" 'SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;')" = 2 ] || fail "the session's end: not at version 2"
[ "$(scalar "$db" 'SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;')" = 0 ] || fail "the session's end: left shut down"

# The window, driven as a person would: Atualizar, the database typed into the login, OK, the end's box.
db="$work/Janela/LORTU.fdb"
lortu "$db" "$work/Janela/Cópias"
wineserver -w
wine "$app/atualizar-banco-dados.exe" >"$work/window.log" 2>&1 &
window=$!
main=$(timeout 60 xdotool search --sync --name '^Atualizar Banco Dados$' | head -n 1)
[ -n "$main" ] || fail "the window did not appear"
xdotool windowfocus --sync "$main"
xdotool key alt+a
login=$(timeout 60 xdotool search --sync --name '^Login$' | head -n 1)
[ -n "$login" ] || fail "the login did not appear"
xdotool key alt+b ctrl+a
xdotool type --delay 20 "$db"
xdotool key Return
done_box=$(timeout 600 xdotool search --sync --name '^Concluído$' | head -n 1)
[ -n "$done_box" ] || fail "the window's run did not end with Concluído: $(cat "$work/window.log")"
xdotool windowfocus --sync "$done_box"
xdotool key Return
for _ in $(seq 1 100); do xdotool search --name '^Concluído$' >/dev/null || break; sleep 0.1; done
if [ -n "$screenshot" ]; then import -window "$main" "$screenshot"; fi
xdotool windowfocus --sync "$main"
xdotool key alt+F4
for _ in $(seq 1 300); do kill -0 "$window" 2>/dev/null || break; sleep 0.2; done
kill -0 "$window" 2>/dev/null && fail "the window did not close: $(cat "$work/window.log")"
wait "$window" || fail "the window's program ended with $?: $(cat "$work/window.log")"
if grep -q 'Unhandled exception' "$work/window.log"; then fail "the window crashed: $(cat "$work/window.log")"; fi
[ "$(scalar "$db" 'SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;')" = 5 ] || fail "the window's run: not at version 5"

rm -rf "$work"
echo "test-windows-upgrade: the Windows programs upgraded, refused and failed as the README says"
