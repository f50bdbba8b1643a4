// Where the showcase is shown in a development or test build until the App
// hosts it as its `components` view: the page's theme and error, and the
// main area without the rail. Reached by the address #components.
import { ErrorContext, useErrorRoute } from "../errors";
import { useTheme } from "../theme";
import { ComponentsScreen } from "./ComponentsScreen";

export function ShowcaseHost() {
  useTheme();
  const route = useErrorRoute();
  return (
    <ErrorContext.Provider value={route}>
      <main className="main" style={{ height: "100%" }}>
        <ComponentsScreen />
      </main>
    </ErrorContext.Provider>
  );
}
