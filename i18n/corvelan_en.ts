<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="es">
<context>
    <name>ExerciseReport</name>
    <message>
        <source>Página %1</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>
→ automático</source>
        <translation>
→ automatic</translation>
    </message>
    <message>
        <source>
→ manual</source>
        <translation>
→ manual</translation>
    </message>
    <message>
        <source>no hay ejercicio</source>
        <translation>there is no exercise</translation>
    </message>
    <message>
        <source>no se puede crear el PDF</source>
        <translation>the PDF cannot be created</translation>
    </message>
    <message>
        <source>Alumno: %1</source>
        <translation>Student: %1</translation>
    </message>
    <message>
        <source>Alumno: %1 · Grupo: %2</source>
        <translation>Student: %1 · Group: %2</translation>
    </message>
    <message>
        <source>Informe del ejercicio · %1 %2</source>
        <translation>Exercise report · %1 %2</translation>
    </message>
    <message>
        <source>Sintonía: %1</source>
        <translation>Tuning: %1</translation>
    </message>
    <message>
        <source> · Auto</source>
        <translation> · Auto</translation>
    </message>
    <message>
        <source> · bloqueada</source>
        <translation> · locked</translation>
    </message>
    <message>
        <source>Sintonía al final de la corrida: %1</source>
        <translation>Tuning at the end of the run: %1</translation>
    </message>
    <message>
        <source> · bloqueado</source>
        <translation> · locked</translation>
    </message>
    <message>
        <source>Controlador al final de la corrida: %1</source>
        <translation>Controller at the end of the run: %1</translation>
    </message>
    <message>
        <source>PID paralelo sin opciones</source>
        <translation>parallel PID without options</translation>
    </message>
    <message>
        <source>Planta: oculta, la del identificador «%1»</source>
        <translation>Plant: hidden, the one of identifier “%1”</translation>
    </message>
    <message>
        <source> · semilla %1</source>
        <translation> · seed %1</translation>
    </message>
    <message>
        <source>Corrida: %1 s · %2</source>
        <translation>Run: %1 s · %2</translation>
    </message>
    <message>
        <source>La corrida no dejó muestras para el gráfico.</source>
        <translation>The run left no samples for the graph.</translation>
    </message>
    <message>
        <source>Métricas por escalón</source>
        <translation>Metrics per step</translation>
    </message>
    <message>
        <source>Escalón</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Cambio</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Subida
[ms]</source>
        <translation>Rise
[ms]</translation>
    </message>
    <message>
        <source>Pico
[ms]</source>
        <translation>Peak
[ms]</translation>
    </message>
    <message>
        <source>Sobrepaso
[%]</source>
        <translation>Overshoot
[%]</translation>
    </message>
    <message>
        <source>Establecimiento
[ms]</source>
        <translation>Settling
[ms]</translation>
    </message>
    <message>
        <source>P%1</source>
        <translation>D%1</translation>
    </message>
    <message>
        <source>carga %1 % a %2 s</source>
        <translation>load %1 % at %2 s</translation>
    </message>
    <message>
        <source>%1 % a %2 s</source>
        <translation>%1 % at %2 s</translation>
    </message>
    <message>
        <source>sin datos</source>
        <translation>no data</translation>
    </message>
    <message>
        <source>carga %1 %
máx. %2 · %3</source>
        <translation>load %1 %
max. %2 · %3</translation>
    </message>
    <message>
        <source>sin
sobrepaso</source>
        <translation>no
overshoot</translation>
    </message>
    <message>
        <source>Objetivos</source>
        <translation>Goals</translation>
    </message>
    <message>
        <source>Sin objetivos.</source>
        <translation>No goals.</translation>
    </message>
    <message>
        <source>no se pudo componer el PDF</source>
        <translation>the PDF could not be composed</translation>
    </message>
</context>
<context>
    <name>FrequencyPlot</name>
    <message>
        <source>ω [rad/s]</source>
        <translation>ω [rad/s]</translation>
    </message>
    <message>
        <source>MG: —</source>
        <translation>GM: —</translation>
    </message>
    <message>
        <source>MG = %1 (%2 dB)</source>
        <translation>GM = %1 (%2 dB)</translation>
    </message>
    <message>
        <source>MF = %1°</source>
        <translation>PM = %1°</translation>
    </message>
    <message>
        <source>MF: —</source>
        <translation>PM: —</translation>
    </message>
    <message>
        <source>Bode de L = C·P</source>
        <translation>Bode of L = C·P</translation>
    </message>
    <message>
        <source>|L| [dB]</source>
        <translation>|L| [dB]</translation>
    </message>
    <message>
        <source>fase [°]</source>
        <translation>phase [°]</translation>
    </message>
    <message>
        <source>Nyquist de L = C·P</source>
        <translation>Nyquist of L = C·P</translation>
    </message>
    <message>
        <source>Sin registro</source>
        <translation>No record</translation>
    </message>
    <message>
        <source>salida</source>
        <translation>output</translation>
    </message>
    <message>
        <source>medida</source>
        <translation>measurement</translation>
    </message>
    <message>
        <source>modelo</source>
        <translation>model</translation>
    </message>
    <message>
        <source>escalera de %1 etapas</source>
        <translation>ladder of %1 stages</translation>
    </message>
</context>
<context>
    <name>GraphCursor</name>
    <message>
        <source>%1 s · Set Point %2 · Entrada %3 · Salida %4</source>
        <translation>%1 s · Set Point %2 · Input %3 · Output %4</translation>
    </message>
</context>
<context>
    <name>GraphExport</name>
    <message>
        <source>Tiempo [s]</source>
        <translation>Time [s]</translation>
    </message>
    <message>
        <source>Error [%]</source>
        <translation>Error [%]</translation>
    </message>
    <message>
        <source>automático</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Set Point</source>
        <translation>Set Point</translation>
    </message>
    <message>
        <source>Entrada</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Salida</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Corrida anterior</source>
        <translation>Previous run</translation>
    </message>
    <message>
        <source>el nombre debe terminar en .png o .svg</source>
        <translation>the name must end in .png or .svg</translation>
    </message>
    <message>
        <source>no se pudo componer la imagen</source>
        <translation>the picture could not be composed</translation>
    </message>
</context>
<context>
    <name>ManualWindow</name>
    <message>
        <source>Índice</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>La planta</source>
        <translation>The plant</translation>
    </message>
    <message>
        <source>El controlador</source>
        <translation>The controller</translation>
    </message>
    <message>
        <source>Las métricas</source>
        <translation>The metrics</translation>
    </message>
    <message>
        <source>Las herramientas</source>
        <translation>The tools</translation>
    </message>
    <message>
        <source>Los ejercicios</source>
        <translation>The exercises</translation>
    </message>
    <message>
        <source>El simulador sin ventana</source>
        <translation>The headless simulator</translation>
    </message>
    <message>
        <source>La placa</source>
        <translation>The board</translation>
    </message>
</context>
<context>
    <name>RunCaption</name>
    <message>
        <source>Corvelan RC, %1</source>
        <translation>Corvelan RC, %1</translation>
    </message>
    <message>
        <source>Planta: oculta</source>
        <translation>Plant: hidden</translation>
    </message>
</context>
<context>
    <name>SaveDialog</name>
    <message>
        <source>Exportar gráfico</source>
        <translation>Export graph</translation>
    </message>
    <message>
        <source>Imagen PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Gráfico vectorial SVG (*.svg)</source>
        <translation>SVG vector graphic (*.svg)</translation>
    </message>
</context>
<context>
    <name>StudentDialog</name>
    <message>
        <source>Informe</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Alumno:</source>
        <translation>Student:</translation>
    </message>
    <message>
        <source>Grupo (opcional):</source>
        <translation>Group (optional):</translation>
    </message>
    <message>
        <source>Aceptar</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Planta oculta</source>
        <translation>Hidden plant</translation>
    </message>
    <message>
        <source>Este ejercicio sortea una planta para cada alumno.
Escriba su identificador, el que le dio el profesor.</source>
        <translation>This exercise draws a plant for each student.
Type your identifier, the one your teacher gave you.</translation>
    </message>
    <message>
        <source>Identificador:</source>
        <translation>Identifier:</translation>
    </message>
</context>
<context>
    <name>WholeFile</name>
    <message>
        <source>error del sistema: %1</source>
        <translation>system error: %1</translation>
    </message>
    <message>
        <source>No se puede guardar «%1»: %2</source>
        <translation>“%1” cannot be saved: %2</translation>
    </message>
    <message>
        <source>falta el nombre del archivo</source>
        <translation>the file name is missing</translation>
    </message>
    <message>
        <source>es una carpeta</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>«%1» no es una carpeta</source>
        <translation>“%1” is not a folder</translation>
    </message>
    <message>
        <source>la carpeta no existe</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>el archivo quedó incompleto</source>
        <translation>the file was left incomplete</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::BoardPanel</name>
    <message>
        <source>Placa</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Puerto:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>/dev/ttyACM* o /dev/ttyUSB*; se puede escribir otra ruta</source>
        <translation>/dev/ttyACM* or /dev/ttyUSB*; another path may be typed</translation>
    </message>
    <message>
        <source>Buscar</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Vuelve a buscar los puertos serie</source>
        <translation>Searches the serial ports again</translation>
    </message>
    <message>
        <source>Encendida mientras la placa responde</source>
        <translation>On while the board answers</translation>
    </message>
    <message>
        <source>Conectar</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Calibrar</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>Mide la entrada A0 con el ciclo al 0 % y al 100 % (unos 14 s)</source>
        <translation>Measures input A0 with the duty at 0 % and at 100 % (about 14 s)</translation>
    </message>
    <message>
        <source>Sin calibrar: 0 a 1023 cuentas</source>
        <translation>Not calibrated: 0 to 1023 counts</translation>
    </message>
    <message>
        <source>Detenga la marcha antes de conectar la placa.</source>
        <translation>Stop the run before connecting the board.</translation>
    </message>
    <message>
        <source>Escriba o elija el puerto de la placa.</source>
        <translation>Type or choose the board’s port.</translation>
    </message>
    <message>
        <source>No se puede conectar la placa: %1.</source>
        <translation>The board cannot be connected: %1.</translation>
    </message>
    <message>
        <source>La placa %1 marca %2 ms con %3 canales; el lazo necesita %4 ms y un canal.</source>
        <translation>The board %1 ticks every %2 ms with %3 channels; the loop needs %4 ms and one channel.</translation>
    </message>
    <message>
        <source>Midiendo con el ciclo al 0 % y al 100 %…</source>
        <translation>Measuring with the duty at 0 % and at 100 %…</translation>
    </message>
    <message>
        <source>Sin calibrar</source>
        <translation>Not calibrated</translation>
    </message>
    <message>
        <source>La calibración no se ha podido hacer: %1.</source>
        <translation>The calibration could not be done: %1.</translation>
    </message>
    <message>
        <source>la lectura no cambia entre el ciclo 0 y el 100 % (¿cableado?)</source>
        <translation>the reading does not change between duty 0 and 100 % (wiring?)</translation>
    </message>
    <message>
        <source>Desconectar</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Calibrando…</source>
        <translation>Calibrating…</translation>
    </message>
    <message>
        <source>Conectada a %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>Sin conectar</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>La estación corre sobre la placa real (entrada A%1).</source>
        <translation>The station runs on the real board (input A%1).</translation>
    </message>
    <message>
        <source>Ninguna placa conectada</source>
        <translation>No board connected</translation>
    </message>
    <message>
        <source>La estación corre sobre la planta simulada.</source>
        <translation>The station runs on the simulated plant.</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::ControllerPanel</name>
    <message>
        <source>%1

Casilla %2</source>
        <translation>%1

Box %2</translation>
    </message>
    <message>
        <source>&apos;%1&apos; no es un número entero de milisegundos.</source>
        <translation>&apos;%1&apos; is not a whole number of milliseconds.</translation>
    </message>
    <message>
        <source>Escriba de 0 a %1 ms.</source>
        <translation>Type 0 to %1 ms.</translation>
    </message>
    <message>
        <source>Controlador</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>Derivada sobre:</source>
        <translation>Derivative on:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Medida</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>Filtro de la derivada:</source>
        <translation>Derivative filter:</translation>
    </message>
    <message>
        <source>Constante de tiempo Tf del filtro de la derivada; 0 sin filtro</source>
        <translation>Time constant Tf of the derivative filter; 0 for none</translation>
    </message>
    <message>
        <source>Peso del Set Point (b):</source>
        <translation>Set Point weight (b):</translation>
    </message>
    <message>
        <source>El término P actúa sobre b · Set Point − Entrada; de 0 a 1</source>
        <translation>The P term acts on b · Set Point − Input; 0 to 1</translation>
    </message>
    <message>
        <source>Anti-windup:</source>
        <translation>Anti-windup:</translation>
    </message>
    <message>
        <source>Ninguno</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Integración condicional</source>
        <translation>Conditional integration</translation>
    </message>
    <message>
        <source>Retrocálculo</source>
        <translation>Back-calc.</translation>
    </message>
    <message>
        <source>Tseg</source>
        <translation>Tt</translation>
    </message>
    <message>
        <source>Tiempo de seguimiento del retrocálculo, en ms; 0 toma Kp / Ki</source>
        <translation>Tracking time of the back-calculation, in ms; 0 takes Kp / Ki</translation>
    </message>
    <message>
        <source>Cambios sin salto</source>
        <translation>Bumpless changes</translation>
    </message>
    <message>
        <source>Al pasar de manual a automático y al pulsar Aplicar, la salida continúa sin salto</source>
        <translation>From manual to automatic and on Apply, the output goes on without a bump</translation>
    </message>
    <message>
        <source>Aplicar</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Salida saturada</source>
        <translation>Output saturated</translation>
    </message>
    <message>
        <source>Filtro de la derivada</source>
        <translation>Derivative filter</translation>
    </message>
    <message>
        <source>&apos;%1&apos; no es un número válido.</source>
        <translation>&apos;%1&apos; is not a valid number.</translation>
    </message>
    <message>
        <source>Peso del Set Point (b)</source>
        <translation>Set Point weight (b)</translation>
    </message>
    <message>
        <source>El peso del Set Point va de 0 a 1.</source>
        <translation>The Set Point weight goes from 0 to 1.</translation>
    </message>
    <message>
        <source>Forma: PID paralelo sin opciones</source>
        <translation>Form: parallel PID without options</translation>
    </message>
    <message>
        <source>Forma: %1</source>
        <translation>Form: %1</translation>
    </message>
    <message>
        <source>El ejercicio fija la forma del controlador</source>
        <translation>The exercise fixes the controller’s form</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::EnlargedGraphWindow</name>
    <message>
        <source>Corvelan - RC: gráfico ampliado</source>
        <translation>Corvelan - RC: enlarged graph</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Set Point</source>
        <translation>Set Point</translation>
    </message>
    <message>
        <source>Entrada</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Salida</source>
        <translation>Output</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::ExercisePanel</name>
    <message>
        <source>Ejercicio</source>
        <translation>Exercise</translation>
    </message>
    <message>
        <source>Objetivos:</source>
        <translation>Goals:</translation>
    </message>
    <message>
        <source>Sin objetivos: observe la respuesta.</source>
        <translation>No goals: watch the response.</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::ExerciseSession</name>
    <message>
        <source>Abrir ejercicio</source>
        <translation>Open exercise</translation>
    </message>
    <message>
        <source>Ejercicios (*.toml)</source>
        <translation>Exercises (*.toml)</translation>
    </message>
    <message>
        <source>Informe</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Documento PDF (*.pdf)</source>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>No hay una corrida del ejercicio para el informe.</source>
        <translation>There is no run of the exercise for the report.</translation>
    </message>
    <message>
        <source>%1: el ejercicio se corre en la placa real (planta.real = true); conecte la placa antes en Herramientas → Placa…</source>
        <translation>%1: the exercise runs on the real board (planta.real = true); connect the board first in Tools → Board…</translation>
    </message>
    <message>
        <source>«Activar» aplica primero los valores escritos.</source>
        <translation>“Start” applies the typed values first.</translation>
    </message>
    <message>
        <source>En curso…</source>
        <translation>Running…</translation>
    </message>
    <message>
        <source>«Activar» empieza el ejercicio (%1 s).</source>
        <translation>“Start” begins the exercise (%1 s).</translation>
    </message>
    <message>
        <source>Detenido antes del final: %1</source>
        <translation>Stopped before the end: %1</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::FloatingPanel</name>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::ManualWindow</name>
    <message>
        <source>Manual de Corvelan RC</source>
        <translation>Corvelan RC manual</translation>
    </message>
    <message>
        <source>Buscar en el manual</source>
        <translation>Search the manual</translation>
    </message>
    <message>
        <source>Buscar:</source>
        <translation>Search:</translation>
    </message>
    <message>
        <source>Manual de Corvelan RC: %1</source>
        <translation>Corvelan RC manual: %1</translation>
    </message>
    <message>
        <source>No se encuentra «%1».</source>
        <translation>“%1” not found.</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::MetricsPanel</name>
    <message>
        <source>Subida</source>
        <translation>Rise</translation>
    </message>
    <message>
        <source>Pico</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>Sobrepaso</source>
        <translation>Overshoot</translation>
    </message>
    <message>
        <source>Establecimiento</source>
        <translation>Settling</translation>
    </message>
    <message>
        <source>Desv. máxima</source>
        <translation>Max. deviation</translation>
    </message>
    <message>
        <source>Recuperación</source>
        <translation>Recovery</translation>
    </message>
    <message>
        <source>Variación total</source>
        <translation>Total variation</translation>
    </message>
    <message>
        <source>Salto máximo</source>
        <translation>Largest move</translation>
    </message>
    <message>
        <source>Perturbación: %1</source>
        <translation>Disturbance: %1</translation>
    </message>
    <message>
        <source>Escalón: %1</source>
        <translation>Step: %1</translation>
    </message>
    <message>
        <source>Análisis de respuesta</source>
        <translation>Response analysis</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>Últimos (sobrepaso o desv., establ. o recup.):</source>
        <translation>Latest (overshoot or dev., settling or recov.):</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::PlantPanel</name>
    <message>
        <source>&apos;%1&apos; no es un número válido.

Casilla %2</source>
        <translation>&apos;%1&apos; is not a valid number.

Box %2</translation>
    </message>
    <message>
        <source>Escriba de %1.

Casilla %2</source>
        <translation>Type %1.

Box %2</translation>
    </message>
    <message>
        <source>Planta</source>
        <translation>Plant</translation>
    </message>
    <message>
        <source>Tiempo muerto:</source>
        <translation>Dead time:</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>Retardo de transporte de la planta, de 0 a 5000 ms</source>
        <translation>Transport delay of the plant, 0 to 5000 ms</translation>
    </message>
    <message>
        <source>Escriba de 0 a %1 ms.

Casilla Tiempo muerto</source>
        <translation>Type 0 to %1 ms.

Box Dead time</translation>
    </message>
    <message>
        <source>Etapas RC en serie:</source>
        <translation>RC stages in series:</translation>
    </message>
    <message>
        <source>Etapas RC iguales en serie, de 1 a 4; la última es la que se mide</source>
        <translation>Equal RC stages in series, 1 to 4; the last one is measured</translation>
    </message>
    <message>
        <source>Escriba de 1 a %1.

Casilla Etapas RC en serie</source>
        <translation>Type 1 to %1.

Box RC stages in series</translation>
    </message>
    <message>
        <source>Ganancia del proceso:</source>
        <translation>Process gain:</translation>
    </message>
    <message>
        <source>Ganancia estática g de la planta, de 0,1 a 10: en régimen, Entrada = g × Salida</source>
        <translation>Static gain g of the plant, 0.1 to 10: at steady state, Input = g × Output</translation>
    </message>
    <message>
        <source>Ruido de medida:</source>
        <translation>Measurement noise:</translation>
    </message>
    <message>
        <source>Desviación típica del ruido que se suma a la medida, de 0 a 5 %</source>
        <translation>Standard deviation of the noise added to the measurement, 0 to 5 %</translation>
    </message>
    <message>
        <source>Aplicar</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Carga:</source>
        <translation>Load:</translation>
    </message>
    <message>
        <source>Se suma a la salida del controlador donde entra en la planta, de -100 a 100 %</source>
        <translation>Added to the controller’s output where it enters the plant, -100 to 100 %</translation>
    </message>
    <message>
        <source>Aplicar carga</source>
        <translation>Apply load</translation>
    </message>
    <message>
        <source>Quitar</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Carga aplicada:</source>
        <translation>Load applied:</translation>
    </message>
    <message>
        <source>Thau de una etapa:</source>
        <translation>Tau of one stage:</translation>
    </message>
    <message>
        <source>K de una etapa:</source>
        <translation>K of one stage:</translation>
    </message>
    <message>
        <source>Tiempo total (n × Thau):</source>
        <translation>Total time (n × Tau):</translation>
    </message>
    <message>
        <source>Ganancia del proceso</source>
        <translation>Process gain</translation>
    </message>
    <message>
        <source>%1 a %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>Ruido de medida</source>
        <translation>Measurement noise</translation>
    </message>
    <message>
        <source>0 a 5 %</source>
        <translation>0 to 5 %</translation>
    </message>
    <message>
        <source>Carga</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>-100 a 100 %</source>
        <translation>-100 to 100 %</translation>
    </message>
    <message>
        <source>oculta</source>
        <translation>hidden</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::RelayPanel</name>
    <message>
        <source>Autoajuste por relé</source>
        <translation>Relay auto-tune</translation>
    </message>
    <message>
        <source>Salto de la salida del relé alrededor del Set Point, en %</source>
        <translation>Swing of the relay output around the Set Point, in %</translation>
    </message>
    <message>
        <source>Histéresis del relé sobre el error, en %</source>
        <translation>Hysteresis of the relay on the error, in %</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Con el circuito activo y el control automático</source>
        <translation>With the circuit active and automatic control</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ensayo:</source>
        <translation>Test:</translation>
    </message>
    <message>
        <source>Usar en calculadora</source>
        <translation>Use in calculator</translation>
    </message>
    <message>
        <source>Lleva Ku y Pu a la calculadora de sensibilidad límite</source>
        <translation>Takes Ku and Pu to the ultimate sensitivity calculator</translation>
    </message>
    <message>
        <source>Ciclos: %1   Período: %2   Amplitud: %3</source>
        <translation>Cycles: %1   Period: %2   Amplitude: %3</translation>
    </message>
    <message>
        <source>en curso</source>
        <translation>running</translation>
    </message>
    <message>
        <source>terminado</source>
        <translation>finished</translation>
    </message>
    <message>
        <source>abandonado</source>
        <translation>given up</translation>
    </message>
    <message>
        <source>cancelado</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>sin ensayo</source>
        <translation>no test</translation>
    </message>
    <message>
        <source>&apos;%1&apos; no es un número válido.

Casilla %2</source>
        <translation>&apos;%1&apos; is not a valid number.

Box %2</translation>
    </message>
    <message>
        <source>El salto d debe ser mayor que 0 y no pasar de 100 %.

Casilla %1</source>
        <translation>The swing d must be greater than 0 and at most 100 %.

Box %1</translation>
    </message>
    <message>
        <source>La histéresis h debe ser al menos 0 y menor que 100 %.

Casilla %1</source>
        <translation>The hysteresis h must be at least 0 and less than 100 %.

Box %1</translation>
    </message>
    <message>
        <source>El relé conduce la planta en lugar del PID.</source>
        <translation>The relay drives the plant instead of the PID.</translation>
    </message>
    <message>
        <source>Active el circuito en control automático y pulse Iniciar.</source>
        <translation>Start the circuit in automatic control and press Start.</translation>
    </message>
    <message>
        <source>Modelo identificado: constante de tiempo %1 ms, tiempo muerto %2 ms. Ku por función descriptiva: %3</source>
        <translation>Identified model: time constant %1 ms, dead time %2 ms. Ku by describing function: %3</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::TMainForm</name>
    <message>
        <source>Período: %1 ms</source>
        <translation>Period: %1 ms</translation>
    </message>
    <message>
        <source>Frecuencia: %1 Hz</source>
        <translation>Frequency: %1 Hz</translation>
    </message>
    <message>
        <source>Detener</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Activar</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Casilla %1</source>
        <translation>Box %1</translation>
    </message>
    <message>
        <source>oculta</source>
        <translation>hidden</translation>
    </message>
    <message>
        <source>15 segundos</source>
        <translation>15 seconds</translation>
    </message>
    <message>
        <source>Quedan %1 filas del registro sin guardar en %2.</source>
        <translation>%1 rows of the log are left unsaved in %2.</translation>
    </message>
    <message>
        <source>

Si cierra sin guardarlas se perderán.</source>
        <translation>

If you close without saving them they will be lost.</translation>
    </message>
    <message>
        <source>Reintentar</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Guardar en otra carpeta…</source>
        <translation>Save in another folder…</translation>
    </message>
    <message>
        <source>Descartar</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Carpeta para las filas sin guardar</source>
        <translation>Folder for the unsaved rows</translation>
    </message>
    <message>
        <source>corvelan-rc: %1 filas que no se podían escribir (%2) se guardaron en %3</source>
        <translation>corvelan-rc: %1 rows that could not be written (%2) were saved in %3</translation>
    </message>
    <message>
        <source>corvelan-rc: no se pudieron guardar %1 filas del registro: %2</source>
        <translation>corvelan-rc: %1 rows of the log could not be saved: %2</translation>
    </message>
    <message>
        <source>Grabando en %1</source>
        <translation>Recording to %1</translation>
    </message>
    <message>
        <source>30 segundos</source>
        <translation>30 seconds</translation>
    </message>
    <message>
        <source>Control PID</source>
        <translation>PID Control</translation>
    </message>
    <message>
        <source>Corvelan - Circuito RC</source>
        <translation>Corvelan - RC Circuit</translation>
    </message>
    <message>
        <source>Acerca de...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>S I N T O N I Z A C I O N</source>
        <translation>T U N I N G</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Aplicar</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Set Point</source>
        <translation>Set Point</translation>
    </message>
    <message>
        <source>Entrada</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>Salida</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Ruido</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>ACTIVAR
CONTROL</source>
        <translation>ENABLE
CONTROL</translation>
    </message>
    <message>
        <source>Medición período</source>
        <translation>Measure period</translation>
    </message>
    <message>
        <source>Errores</source>
        <translation>Errors</translation>
    </message>
    <message>
        <source>Thau:</source>
        <translation>Tau:</translation>
    </message>
    <message>
        <source>Frecuencia:</source>
        <translation>Frequency:</translation>
    </message>
    <message>
        <source>Tiempo lazo:</source>
        <translation>Loop time:</translation>
    </message>
    <message>
        <source>Limitar velocidad de Set Point</source>
        <translation>Limit the Set Point rate</translation>
    </message>
    <message>
        <source>G R A F I C O</source>
        <translation>G R A P H</translation>
    </message>
    <message>
        <source>Error x4</source>
        <translation>Error x4</translation>
    </message>
    <message>
        <source>Pausa</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Guardar</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Período:</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>Período de la señal de error [ms]</source>
        <translation>Period of the error signal [ms]</translation>
    </message>
    <message>
        <source>Cerrar</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Método de Sensibilidad Límite (Ziegler-Nichols)</source>
        <translation>Ultimate Sensitivity Method (Ziegler-Nichols)</translation>
    </message>
    <message>
        <source>Calcular</source>
        <translation>Compute</translation>
    </message>
    <message>
        <source>Utilizar</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>Simulador de lazo de control PID</source>
        <translation>PID control loop simulator</translation>
    </message>
    <message>
        <source>Circuito RC de primer orden</source>
        <translation>First-order RC circuit</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::TMainWindow</name>
    <message>
        <source>Espere a que termine la calibración de la placa.</source>
        <translation>Wait until the board’s calibration has finished.</translation>
    </message>
    <message>
        <source>El ejercicio se corre en la placa real; conéctela antes en Herramientas → Placa…</source>
        <translation>The exercise runs on the real board; connect it first in Tools → Board…</translation>
    </message>
    <message>
        <source>&amp;Archivo</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Abrir ejercicio…</source>
        <translation>&amp;Open exercise…</translation>
    </message>
    <message>
        <source>Ce&amp;rrar ejercicio</source>
        <translation>C&amp;lose exercise</translation>
    </message>
    <message>
        <source>&amp;Informe…</source>
        <translation>&amp;Report…</translation>
    </message>
    <message>
        <source>&amp;Exportar gráfico…</source>
        <translation>&amp;Export graph…</translation>
    </message>
    <message>
        <source>Abrir &amp;carpeta de registros</source>
        <translation>Open &amp;log folder</translation>
    </message>
    <message>
        <source>&amp;Salir</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Ver</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Análisis de respuesta</source>
        <translation>Response &amp;analysis</translation>
    </message>
    <message>
        <source>&amp;Comparar con la corrida anterior</source>
        <translation>&amp;Compare with the previous run</translation>
    </message>
    <message>
        <source>Gráfico a&amp;mpliado</source>
        <translation>E&amp;nlarged graph</translation>
    </message>
    <message>
        <source>&amp;Restablecer disposición</source>
        <translation>&amp;Reset layout</translation>
    </message>
    <message>
        <source>&amp;Idioma</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>&amp;Herramientas</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Planta…</source>
        <translation>&amp;Plant…</translation>
    </message>
    <message>
        <source>Autoajuste por &amp;relé…</source>
        <translation>&amp;Relay auto-tune…</translation>
    </message>
    <message>
        <source>&amp;Controlador…</source>
        <translation>&amp;Controller…</translation>
    </message>
    <message>
        <source>&amp;Sintonía y frecuencia…</source>
        <translation>&amp;Tuning and frequency…</translation>
    </message>
    <message>
        <source>Pl&amp;aca…</source>
        <translation>&amp;Board…</translation>
    </message>
    <message>
        <source>A&amp;yuda</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation>&amp;Manual</translation>
    </message>
    <message>
        <source>&amp;Acerca de</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>Activar / Detener</source>
        <translation>Start / Stop</translation>
    </message>
    <message>
        <source>No se pudo guardar el idioma.

%1</source>
        <translation>The language could not be saved.

%1</translation>
    </message>
    <message>
        <source>No hay un gestor de archivos para abrir la carpeta de registros. Los registros están en:

%1</source>
        <translation>There is no file manager to open the log folder. The logs are in:

%1</translation>
    </message>
    <message>
        <source>No se pudo guardar la disposición de los paneles.

%1</source>
        <translation>The layout of the panels could not be saved.

%1</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::TuningFreqPanel</name>
    <message>
        <source>Pase a control manual con el circuito activo, elija el Set Point final y pulse «Escalón y registro».</source>
        <translation>Switch to manual control with the circuit active, choose the final Set Point and press “Step and record”.</translation>
    </message>
    <message>
        <source>%1 y %2</source>
        <translation>%1 and %2</translation>
    </message>
    <message>
        <source>Ziegler–Nichols (escalón)</source>
        <translation>Ziegler–Nichols (step)</translation>
    </message>
    <message>
        <source>Ziegler–Nichols (sensibilidad límite)</source>
        <translation>Ziegler–Nichols (ultimate sensitivity)</translation>
    </message>
    <message>
        <source>%1 etapa   g = %2   T = %3   L = %4   ajuste (RMS) = %5 %</source>
        <translation>%1 stage   g = %2   T = %3   L = %4   fit (RMS) = %5 %</translation>
    </message>
    <message>
        <source>%1 etapas   g = %2   T = %3 por etapa   L = %4   ajuste (RMS) = %5 %</source>
        <translation>%1 stages   g = %2   T = %3 per stage   L = %4   fit (RMS) = %5 %</translation>
    </message>
    <message>
        <source>Sintonía y frecuencia</source>
        <translation>Tuning and frequency</translation>
    </message>
    <message>
        <source>Identificar</source>
        <translation>Identify</translation>
    </message>
    <message>
        <source>Reglas</source>
        <translation>Rules</translation>
    </message>
    <message>
        <source>Frecuencia</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Registro detenido con el circuito: pulse Identificar para ajustar lo registrado.</source>
        <translation>Record stopped with the circuit: press Identify to fit what was recorded.</translation>
    </message>
    <message>
        <source>Set Point final:</source>
        <translation>Final Set Point:</translation>
    </message>
    <message>
        <source>Adónde salta el Set Point en el ensayo, en %</source>
        <translation>Where the Set Point jumps to in the test, in %</translation>
    </message>
    <message>
        <source>Escalón y registro</source>
        <translation>Step and record</translation>
    </message>
    <message>
        <source>En control manual con el circuito activo: mueve el Set Point y registra salida y medida en cada ciclo</source>
        <translation>In manual control with the circuit active: moves the Set Point and records output and measurement at every tick</translation>
    </message>
    <message>
        <source>Ajusta el modelo de primer orden con tiempo muerto a lo registrado</source>
        <translation>Fits the first-order model with dead time to the record</translation>
    </message>
    <message>
        <source>Modelo del último relé</source>
        <translation>Model of the last relay test</translation>
    </message>
    <message>
        <source>Modelo: —</source>
        <translation>Model: —</translation>
    </message>
    <message>
        <source>Escalera: —</source>
        <translation>Ladder: —</translation>
    </message>
    <message>
        <source>El ajuste de 1 a 4 etapas RC iguales con ganancia y tiempo muerto que deja menos residuo; las reglas usan el modelo de primer orden</source>
        <translation>The fit of 1 to 4 equal RC stages with gain and dead time that leaves the least residue; the rules use the first-order model</translation>
    </message>
    <message>
        <source>Regla</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>Tipo</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>TI [ms]</source>
        <translation>TI [ms]</translation>
    </message>
    <message>
        <source>TD [ms]</source>
        <translation>TD [ms]</translation>
    </message>
    <message>
        <source>MG
modelo</source>
        <translation>GM
model</translation>
    </message>
    <message>
        <source>MF [°]
modelo</source>
        <translation>PM [°]
model</translation>
    </message>
    <message>
        <source>Ms
modelo</source>
        <translation>Ms
model</translation>
    </message>
    <message>
        <source>MG
real</source>
        <translation>GM
real</translation>
    </message>
    <message>
        <source>MF [°]
real</source>
        <translation>PM [°]
real</translation>
    </message>
    <message>
        <source>Ms
real</source>
        <translation>Ms
real</translation>
    </message>
    <message>
        <source>MG</source>
        <translation>GM</translation>
    </message>
    <message>
        <source>MF [°]</source>
        <translation>PM [°]</translation>
    </message>
    <message>
        <source>Exportar Bode…</source>
        <translation>Export Bode…</translation>
    </message>
    <message>
        <source>Exportar Nyquist…</source>
        <translation>Export Nyquist…</translation>
    </message>
    <message>
        <source>El ensayo de escalón se hace en lazo abierto: active el circuito y pase a control manual antes de pulsar «Escalón y registro».</source>
        <translation>The step test is done in open loop: start the circuit and switch to manual control before pressing “Step and record”.</translation>
    </message>
    <message>
        <source>El ensayo de relé está en curso: espere a que termine o cancélelo.</source>
        <translation>The relay test is running: wait until it ends or cancel it.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; no es un Set Point válido: escriba un valor de 0 a 100 %.

Casilla Set Point final</source>
        <translation>&apos;%1&apos; is not a valid Set Point: type a value from 0 to 100 %.

Box Final Set Point</translation>
    </message>
    <message>
        <source>El Set Point ya está en %1 %: elija otro valor para el escalón.</source>
        <translation>The Set Point is already at %1 %: choose another value for the step.</translation>
    </message>
    <message>
        <source>Registrando desde el escalón a %1 %. Se ajusta solo cuando basta lo registrado, o pulse Identificar.</source>
        <translation>Recording from the step to %1 %. It is fitted by itself once the record is enough, or press Identify.</translation>
    </message>
    <message>
        <source>Registrando: %1 s.</source>
        <translation>Recording: %1 s.</translation>
    </message>
    <message>
        <source>Todavía no hay registro: pulse «Escalón y registro» en control manual.</source>
        <translation>There is no record yet: press “Step and record” in manual control.</translation>
    </message>
    <message>
        <source>No se pudo identificar: %1 (unos %2 s tras el escalón; siga registrando).</source>
        <translation>Could not identify: %1 (about %2 s after the step; keep recording).</translation>
    </message>
    <message>
        <source>No se pudo identificar: %1.</source>
        <translation>Could not identify: %1.</translation>
    </message>
    <message>
        <source>Escalera: %1</source>
        <translation>Ladder: %1</translation>
    </message>
    <message>
        <source>Ensayo de escalón: %1 s registrados. El modelo (trazo rojo) sobre la medida (verde).</source>
        <translation>Step test: %1 s recorded. The model (red trace) over the measurement (green).</translation>
    </message>
    <message>
        <source>No hay modelo del relé: termine un ensayo de relé con un ciclo estable (Herramientas → Autoajuste por relé).</source>
        <translation>There is no relay model: finish a relay test with a steady cycle (Tools → Relay auto-tune).</translation>
    </message>
    <message>
        <source>El último ensayo de relé es de otra planta (o de antes de cambiar de ejercicio o de alumno): repítalo (Herramientas → Autoajuste por relé).</source>
        <translation>The last relay test is of another plant (or from before changing exercise or student): repeat it (Tools → Relay auto-tune).</translation>
    </message>
    <message>
        <source>Modelo del último ensayo de relé: Ku = %1, Pu = %2.</source>
        <translation>Model of the last relay test: Ku = %1, Pu = %2.</translation>
    </message>
    <message>
        <source>Modelo: %1   ajuste (RMS) = %2 %</source>
        <translation>Model: %1   fit (RMS) = %2 %</translation>
    </message>
    <message>
        <source>Modelo: %1</source>
        <translation>Model: %1</translation>
    </message>
    <message>
        <source>Identifique la planta (pestaña Identificar) para comparar las reglas.</source>
        <translation>Identify the plant (Identify tab) to compare the rules.</translation>
    </message>
    <message>
        <source>Usar</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>Lleva esta sintonía a las casillas y la aplica</source>
        <translation>Takes this tuning to the boxes and applies it</translation>
    </message>
    <message>
        <source>Ku = %1 y Pu = %2 del ensayo de relé.</source>
        <translation>Ku = %1 and Pu = %2 from the relay test.</translation>
    </message>
    <message>
        <source>Ku = %1 y Pu = %2 del modelo.</source>
        <translation>Ku = %1 and Pu = %2 from the model.</translation>
    </message>
    <message>
        <source>Márgenes de cada sintonía: los «modelo», previstos sobre el modelo identificado; los «real», sobre la planta del circuito, que no está oculta.</source>
        <translation>Margins of each tuning: the “model” ones, predicted on the identified model; the “real” ones, on the circuit’s plant, which is not hidden.</translation>
    </message>
    <message>
        <source>Márgenes previstos sobre el modelo; %1</source>
        <translation>Margins predicted on the model; %1</translation>
    </message>
    <message>
        <source>Márgenes previstos sobre el modelo.</source>
        <translation>Margins predicted on the model.</translation>
    </message>
    <message>
        <source>No se aplica %1: cambiaría %2, que el ejercicio fija. Elija otra regla o escriba los valores libres en las casillas.</source>
        <translation>%1 is not applied: it would change %2, which the exercise fixes. Choose another rule or type the free values in the boxes.</translation>
    </message>
    <message>
        <source>No se aplicó %1.</source>
        <translation>%1 was not applied.</translation>
    </message>
    <message>
        <source>Aplicada: %1, Kp = %2</source>
        <translation>Applied: %1, Kp = %2</translation>
    </message>
    <message>
        <source> (cambio sin salto).</source>
        <translation> (bumpless change).</translation>
    </message>
    <message>
        <source>Sintonía actual sobre el modelo identificado (%1)</source>
        <translation>Current tuning on the identified model (%1)</translation>
    </message>
    <message>
        <source>Sintonía actual sobre la planta real (sin modelo identificado)</source>
        <translation>Current tuning on the real plant (no identified model)</translation>
    </message>
    <message>
        <source>La planta está oculta: identifíquela primero.</source>
        <translation>The plant is hidden: identify it first.</translation>
    </message>
    <message>
        <source>Sin planta que analizar.</source>
        <translation>No plant to analyse.</translation>
    </message>
    <message>
        <source>; modelo </source>
        <translation>; model </translation>
    </message>
    <message>
        <source>; planta real</source>
        <translation>; real plant</translation>
    </message>
    <message>
        <source>MG = %1   MF = %2   Ms = %3</source>
        <translation>GM = %1   PM = %2   Ms = %3</translation>
    </message>
    <message>
        <source>Lazo inestable</source>
        <translation>Unstable loop</translation>
    </message>
</context>
<context>
    <name>corvelan::ui::Workbench</name>
    <message>
        <source>Los paneles de «Herramientas» y «Ver» se acoplan aquí.
Arrastre su título para moverlos o separarlos de la ventana.</source>
        <translation>The panels of “Tools” and “View” dock here.
Drag their title to move them or to detach them from the window.</translation>
    </message>
</context>
</TS>
