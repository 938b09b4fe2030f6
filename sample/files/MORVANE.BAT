@ECHO OFF
REM Start Morvane vanuit zijn eigen map.
C:
CD \MV
ECHO Morvane demonstratieversie wordt gestart...
ECHO (het programma zelf ontbreekt in deze demonstratie)
